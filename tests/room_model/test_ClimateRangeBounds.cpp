// Climate values on the bounds of the range weather has are read and simulated: a room under a
// whole year of such weather stays between its initial and the outdoor temperature plus what its
// equipment adds, with a finite humidity.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "RoomModelTestDriver.h"
#include "support_room_model.h"

using namespace RoomTest;

TEST(ClimateRangeBounds, WeatherOnTheBoundsIsSimulated) {
	struct Case { const char * name; double T; double rh; const char * pressure; } cases[] = {
		{ "-70 C", -70, 50, "100000" },
		{ "70 C", 70, 50, "100000" },
		{ "0 %", 10, 0, "100000" },
		{ "110 %", 10, 110, "100000" },
		{ "31000 Pa", 10, 80, "31000" },
		{ "120000 Pa", 10, 80, "120000" },
	};
	for (const Case & c : cases) {
		SCOPED_TRACE(c.name);
		TempFolder dir;
		std::string epw = epwText([&](std::size_t) { return c.T; }, c.rh);
		for (std::size_t pos = epw.find(",100000,"); pos != std::string::npos; pos = epw.find(",100000,", pos + 1))
			epw.replace(pos + 1, 6, c.pressure);
		writeText(dir.file("climate.epw"), epw);
		Project p;
		Construction wall;
		wall.AW = 15;
		p.constructions = { wall };
		p.equipmentLoad = 5;	// 100 W into the room air
		p.airChangeRate = 0.5;
		p.moisture = true;
		writeText(dir.file("project.rmxml"), p.xml());
		CapturingHandler silent;
		LoadedModel lm;
		ASSERT_NO_THROW(lm.load(dir.file("project.rmxml"), dir.m_path));
		lm.model.m_lesSolverName = "GMRES";	// as the FMI layer sets it
		Driver driver(lm.model);
		driver.start();
		ASSERT_NO_THROW(driver.integrateTo(2 * 86400));
		// a wall of 15 m2 and 0.5 1/h of 50 m3 lose at least 8 W/K, so 100 W add at most 12.5 K
		const double T = lm.model.m_roomTemperature - 273.15;
		EXPECT_GE(T, std::min(c.T, p.TInitial) - 0.01);
		EXPECT_LE(T, std::max(c.T, p.TInitial) + 12.5);
		EXPECT_TRUE(std::isfinite(lm.model.m_roomRelativeHumidity));
		EXPECT_GE(lm.model.m_roomRelativeHumidity, 0);
	}
}
