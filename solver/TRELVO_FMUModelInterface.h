#ifndef TRELVO_FMUModelInterfaceH
#define TRELVO_FMUModelInterfaceH

#include <cstdint>

namespace TRELVO {

/*! How the FMI layer reaches FMU variables and communication events of a model. Every operation
	defaults to doing nothing; getString() gives an empty text, never a null pointer.
*/
class FMUModelInterface {
public:
	/*! FMI value reference. */
	typedef std::uint32_t ValueReference;

	virtual ~FMUModelInterface() {}

	virtual void setReal(ValueReference vr, double value) { (void)vr; (void)value; }
	virtual void setInteger(ValueReference vr, int value) { (void)vr; (void)value; }
	virtual void setString(ValueReference vr, const char * value) { (void)vr; (void)value; }
	virtual void setBoolean(ValueReference vr, bool value) { (void)vr; (void)value; }

	virtual void getReal(ValueReference vr, double & value) { (void)vr; (void)value; }
	virtual void getInteger(ValueReference vr, int & value) { (void)vr; (void)value; }
	virtual void getString(ValueReference vr, const char *& value) { (void)vr; value = ""; }
	virtual void getBoolean(ValueReference vr, bool & value) { (void)vr; (void)value; }

	virtual void startCommunicationInterval(double t) { (void)t; }
	virtual void endCommunicationInterval() {}
	virtual void completedIntegratorStep(double t, const double * y) { (void)t; (void)y; }
};

} // namespace TRELVO

#endif // TRELVO_FMUModelInterfaceH
