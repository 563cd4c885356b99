/*
 * Pins down the values that the room's model settings carry right after construction, before any
 * project is read. One test builds each settings object in turn and compares its scalar members,
 * its schedule types and its 24-hour profiles with literal numbers; a helper checks profiles made
 * of one block of hours. The objects share no state, so the sections are independent of each
 * other. A changed default shows up here, and it would also change projects that leave the setting
 * out.
 */
#include <gtest/gtest.h>

#include <BV_CoolingModel.h>
#include <BV_DIN4108_2Assessment.h>
#include <BV_HeatingModel.h>
#include <BV_MechanicalVentilationModel.h>
#include <BV_MoistureLoads.h>
#include <BV_NaturalVentilationModel.h>
#include <BV_ShadingControlModel.h>
#include <BV_UserLoads.h>

using namespace BV;

namespace {

/*! Hours of the day whose profile value is 'inside', all others 'outside'. */
void expectProfile(const std::array<double,24> & p, unsigned int from, unsigned int to, double inside, double outside) {
	// Both ends belong to the block: 8 to 16 covers nine hours, and 0 to 23 the whole day, so that
	// 'outside' is then not used.
	for (unsigned int h = 0; h < 24; ++h)
		EXPECT_EQ((h >= from && h <= to) ? inside : outside, p[h]) << "hour " << h;
}

} // namespace


TEST(ModelSettings, scheduleDefaultsOfTheModels) {
	HeatingModel heating;
	EXPECT_EQ(HeatingModel::NONE, heating.m_modelType);
	EXPECT_EQ(800, heating.MaxPower);
	EXPECT_EQ(5000, heating.m_gain);
	const Schedule & hs = heating.m_scheduleSetPoints;
	EXPECT_EQ("ScheduleSetPoints", hs.m_name.toStdString());
	// The type decides which of the stored values apply; the constant value and all profiles are
	// filled in regardless.
	EXPECT_EQ(Schedule::DAILY_WEEK, hs.type);
	EXPECT_EQ(20, hs.ConstantValue);
	expectProfile(hs.SummerSchedule, 0, 23, 8, 8);
	expectProfile(hs.WinterSchedule, 6, 21, 20, 16);
	expectProfile(hs.WeekDaySchedule, 6, 21, 20, 16);
	expectProfile(hs.WeekEndSchedule, 0, 23, 20, 20);

	CoolingModel cooling;
	EXPECT_EQ(1200, cooling.MaxPower);
	// There is no valid power curve by default, just the fixed maximum power.
	EXPECT_FALSE(cooling.MaxPowerCurve.m_valid);
	expectProfile(cooling.m_scheduleSetPoints.SummerSchedule, 8, 16, 26, 40);
	expectProfile(cooling.m_scheduleSetPoints.WeekDaySchedule, 8, 16, 26, 40);
	expectProfile(cooling.m_scheduleSetPoints.WinterSchedule, 0, 23, 40, 40);
	EXPECT_EQ(26, cooling.m_scheduleSetPoints.ConstantValue);
	EXPECT_EQ("ScheduleHumiditySetPoints", cooling.m_scheduleHumiditySetPoints.m_name.toStdString());
	expectProfile(cooling.m_scheduleHumiditySetPoints.WeekDaySchedule, 8, 16, 50, 100);
	expectProfile(cooling.m_scheduleHumiditySetPoints.WeekEndSchedule, 0, 23, 100, 100);
	EXPECT_EQ(50, cooling.m_scheduleHumiditySetPoints.ConstantValue);

	MechanicalVentilationModel mech;
	EXPECT_EQ(16, mech.SupplyTemperature);
	EXPECT_EQ(40, mech.MaxSupplyFlowRate);
	EXPECT_EQ(0, mech.HeatRecoveryEfficiency);
	EXPECT_EQ(22, mech.HeatRecoverySetpoint);
	expectProfile(mech.m_scheduleSetPoints.SummerSchedule, 8, 16, 26, 40);
	EXPECT_EQ("ScheduleVentilationRates", mech.m_scheduleVentilationRates.m_name.toStdString());
	EXPECT_EQ(Schedule::CONSTANT, mech.m_scheduleVentilationRates.type);
	EXPECT_EQ(0, mech.m_scheduleVentilationRates.value(100, 0));

	NaturalVentilationModel nat;
	const Schedule & ns = nat.m_scheduleAirChangeRates;
	EXPECT_EQ(Schedule::CONSTANT, ns.type);
	EXPECT_EQ(0.5, ns.ConstantValue);
	expectProfile(ns.SummerSchedule, 0, 23, 0.75, 0.75);
	expectProfile(ns.WinterSchedule, 0, 23, 0.25, 0.25);
	// Two single hours stand out, which the one-block helper cannot express.
	for (unsigned int h = 0; h < 24; ++h)
		EXPECT_EQ((h == 7 || h == 20) ? 1.2 : 0.5, ns.WeekDaySchedule[h]);
	EXPECT_EQ(QTime(6, 0), nat.OccupancyStartTime);
	EXPECT_EQ(QTime(23, 0), nat.OccupancyEndTime);
	EXPECT_EQ(0.24, nat.BaseAirChangeRateNight);

	UserLoads user;
	EXPECT_EQ("Office", user.m_name.toStdString());
	EXPECT_EQ(80, user.PersonLoad);
	EXPECT_EQ(4, user.m_scheduleOccupancy.value(10, 0));
	expectProfile(user.m_scheduleOccupancy.WeekDaySchedule, 8, 16, 4, 0);
	expectProfile(user.m_scheduleEquipmentLoad.WeekDaySchedule, 8, 16, 10, 0);
	// The result is 0 although the weekday profile above holds 10 from hour 8 to 16: a filled
	// profile alone does not mean that value() reads it.
	EXPECT_EQ(0, user.m_scheduleEquipmentLoad.value(10, 0));

	ShadingControlModel shading;
	EXPECT_EQ(ShadingControlModel::CONSTANT, shading.m_modelType);
	EXPECT_EQ(250, shading.MaxRadiationIntensityHorizontal);
	EXPECT_EQ(1, shading.m_scheduleShadingDegree.ConstantValue);
	expectProfile(shading.m_scheduleShadingDegree.SummerSchedule, 8, 18, 1, 0);
	expectProfile(shading.m_scheduleShadingDegree.WinterSchedule, 0, 23, 0, 0);

	MoistureLoads moisture;
	EXPECT_EQ("Office", moisture.m_name.toStdString());
	EXPECT_EQ(20, moisture.m_scheduleMoistureLoad.value(0, 0));

	DIN4108_2Assessment din;
	EXPECT_FALSE(din.Active);
	EXPECT_TRUE(din.Residential);
	EXPECT_EQ(1u, din.ClimateRegion);
	EXPECT_EQ(2u, din.ShadingControlType);
	// Both -1 values lie outside the valid range and mean that nothing has been determined yet;
	// the first update replaces them.
	EXPECT_EQ(-1, din.m_currentAirChangeRate);
	EXPECT_EQ(-1, din.m_lastAirChangeUpdate);
	EXPECT_EQ(5000, din.m_coolingGain);
}
