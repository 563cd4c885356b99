#ifndef BV_ControllerGainH
#define BV_ControllerGainH

namespace BV {

/*! Largest gain [W/K] of the ideal proportional controllers (heating, cooling, assessment mode). */
const double MAX_CONTROLLER_GAIN = 500000;

/*! The gain adaptation of the ideal proportional controllers after a completed step: when the room
	misses its set point by more than 0.2 K (`miss` [K], positive in the direction the controller
	works against), the gain grows by a fifth, up to MAX_CONTROLLER_GAIN. The caller has already
	ruled out an idle or saturated controller. Returns true when the gain changed.
*/
inline bool increaseControllerGain(double & gain, double miss) {
	if (miss <= 0.2 || gain >= MAX_CONTROLLER_GAIN)
		return false;
	gain = (gain * 1.2 < MAX_CONTROLLER_GAIN) ? gain * 1.2 : MAX_CONTROLLER_GAIN;
	return true;
}

} // namespace BV

#endif // BV_ControllerGainH
