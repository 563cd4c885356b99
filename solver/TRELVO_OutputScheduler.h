#ifndef TRELVO_OutputSchedulerH
#define TRELVO_OutputSchedulerH

namespace TRELVO {

/*! Tells the stepping loop when the model wants outputs. */
class OutputScheduler {
public:
	virtual ~OutputScheduler() {}

	/*! Returns the next output time after t. The default is the next full hour strictly after t;
		a t within 3.6e-5 s below a full hour counts as having passed it.
		The stepping loop requires strictly increasing results.
	*/
	virtual double nextOutputTime(double t);
};

} // namespace TRELVO

#endif // TRELVO_OutputSchedulerH
