#include <QFile>

#include <gtest/gtest.h>

#include <BV_Database.h>
#include <BV_ProjectReader.h>
#include <BV_Room.h>

#include "support_room_model.h"

using namespace BV;

namespace {

const char * const SAMPLE_PROJECT = BV_SOURCE_DIR "/resources/bramvelde_project.rmxml";

} // namespace


TEST(SampleProject, readsCompletelyWithoutWarnings) {
	CapturingHandler h;
	Room room;
	Database db;
	ASSERT_NO_THROW(readProject(SAMPLE_PROJECT, room, db));
	EXPECT_TRUE(h.warnings().empty()) << h.warnings().front();
	EXPECT_TRUE(h.ofType(OLM::MT_Error).empty());
	// no renumbering or folding: every item keeps the id the project refers to
	for (const CapturedMessage & m : h.m_messages) {
		EXPECT_EQ(std::string::npos, m.text.find("Adding ")) << m.text;
		EXPECT_EQ(std::string::npos, m.text.find("Replacing ")) << m.text;
	}

	// the climate file lies where the project's key names it, relative to the resource folder
	EXPECT_EQ("climate/DEU_Mannheim_TRY_average_year.epw", room.ClimateLocation.toStdString());
	EXPECT_TRUE(QFile::exists(BV_SOURCE_DIR "/resources/" + room.ClimateLocation));

	EXPECT_DOUBLE_EQ(56, room.volume());		// 5 m x 4 m x 2.8 m
	EXPECT_EQ(0.5, room.RHInitial);
	EXPECT_FALSE(room.MoistureBalanceEnabled);
	EXPECT_EQ(3600, room.OutputTimeSteps);
	EXPECT_EQ(31536000, room.SimulationEndTime);
	EXPECT_EQ("Mannheim", room.m_projectInformation.Location.toStdString());

	// six constructions; every reference resolves in the database
	ASSERT_EQ(6u, room.m_constructions.size());
	double opaque = 0, window = 0;
	for (const RoomConstruction & rc : room.m_constructions) {
		const ConstructionType * ct = db.constructionType(rc.constructionId);
		ASSERT_NE(nullptr, ct) << rc.constructionId;
		for (unsigned int matId : ct->m_materialIds)
			EXPECT_EQ(1u, db.m_materials.count(matId)) << matId;
		if (rc.windowId != 0) {
			EXPECT_NE(nullptr, db.windowType(rc.windowId));
		}
		if (rc.shadingTypeId != 0) {
			EXPECT_NE(nullptr, db.shadingType(rc.shadingTypeId));
		}
		opaque += rc.AW;
		window += rc.AF;
	}
	// the enclosure of the box: two walls of 5 m x 2.8 m, two of 4 m x 2.8 m, floor and ceiling
	EXPECT_DOUBLE_EQ(2 * 14 + 2 * 11.2 + 2 * 20, opaque + window);
	const RoomConstruction & south = room.m_constructions[0];
	EXPECT_EQ(RoomConstruction::Outside, south.type);
	EXPECT_EQ(180, south.orientation);
	EXPECT_EQ(3, south.AF);
	EXPECT_EQ(RoomConstruction::FixedTemperature, room.m_constructions[1].type);
	EXPECT_DOUBLE_EQ(291.15, room.m_constructions[1].zoneT);

	EXPECT_EQ(6u, db.m_materials.size());
	EXPECT_EQ(5u, db.m_constructionTypes.size());
	EXPECT_EQ(1u, db.m_windowTypes.size());
	EXPECT_EQ(1u, db.m_shadingTypes.size());
	// every material can serve the moisture balance too
	for (const auto & m : db.m_materials)
		EXPECT_TRUE(m.second.m_sorptionIsotherm.m_valid) << m.first;
	const WindowType * w = db.windowType(10201);
	ASSERT_NE(nullptr, w);
	EXPECT_TRUE(w->RelativeSHGC.m_valid);
	EXPECT_DOUBLE_EQ(0.88, w->RelativeSHGC.value(60));
	EXPECT_EQ(0.25, db.shadingType(10301)->z);

	// the models as the project describes them
	EXPECT_EQ(HeatingModel::SIMPLE, room.m_heatingModel.m_modelType);
	EXPECT_EQ(1500, room.m_heatingModel.MaxPower);
	EXPECT_EQ(21, room.m_heatingModel.m_scheduleSetPoints.value(10, 0));		// Monday 10:00
	EXPECT_EQ(16, room.m_heatingModel.m_scheduleSetPoints.value(5 * 24 + 10, 0));	// Saturday 10:00
	EXPECT_EQ(CoolingModel::SIMPLE, room.m_coolingModel.m_modelType);
	EXPECT_EQ(26, room.m_coolingModel.m_scheduleSetPoints.value(4000, 0));
	EXPECT_EQ(MechanicalVentilationModel::MECHANICAL_VENTILATION, room.m_mechanicalVentilationModel.m_modelType);
	EXPECT_EQ(0.75, room.m_mechanicalVentilationModel.HeatRecoveryEfficiency);
	EXPECT_EQ(NaturalVentilationModel::SIMPLE, room.m_naturalVentilationModel.m_modelType);
	EXPECT_EQ(0.15, room.m_naturalVentilationModel.m_scheduleAirChangeRates.value(0, 0));
	EXPECT_EQ(30, room.m_moistureLoads.m_scheduleMoistureLoad.value(0, 0));
	EXPECT_EQ(2, room.m_userLoads.m_scheduleOccupancy.value(9, 0));
	EXPECT_EQ(ShadingControlModel::INTENSITY_CONTROLLED, room.m_shadingControlModel.m_modelType);
	EXPECT_EQ(200, room.m_shadingControlModel.MaxRadiationIntensitySouth);
	EXPECT_EQ(1, room.m_shadingControlModel.m_scheduleShadingDegree.value(150 * 24 + 12, 0));	// summer noon
	EXPECT_EQ(0, room.m_shadingControlModel.m_scheduleShadingDegree.value(100 * 24 + 12, 0));	// before 1 May
	EXPECT_FALSE(room.m_din4108_2Assessment.Active);
	EXPECT_FALSE(room.m_din4108_2Assessment.Residential);
	EXPECT_EQ(2u, room.m_din4108_2Assessment.ClimateRegion);	// Mannheim: summer climate region C, 27 C
	EXPECT_EQ(10000, room.m_din4108_2Assessment.MaximumPassiveCoolingPower);
}
