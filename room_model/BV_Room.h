#ifndef BV_RoomH
#define BV_RoomH

#include <vector>

#include <QString>
#include <QXmlStreamReader>

#include "BV_CoolingModel.h"
#include "BV_DIN4108_2Assessment.h"
#include "BV_HeatingModel.h"
#include "BV_MechanicalVentilationModel.h"
#include "BV_MoistureLoads.h"
#include "BV_NaturalVentilationModel.h"
#include "BV_ProjectInformation.h"
#include "BV_RoomConstruction.h"
#include "BV_ShadingControlModel.h"
#include "BV_UserLoads.h"

namespace BV {

class Database;

/*! The project data of the single room: geometry, constructions, climate file reference,
	control and load models, simulation parameters and assessment settings.
*/
class Room {
public:
	Room();

	/*! Reads the whole project document and merges its embedded database into 'db'.
		Format errors and errors inside elements are raised on the reader; semantic errors are
		thrown as OLM::Exception.
	*/
	void readXML(QXmlStreamReader & reader, Database & db);

	/*! Reads the children of "Room". */
	void readRoomSection(QXmlStreamReader & reader);
	/*! Reads the children of "Geometry"; throws OLM::Exception for a room without volume. */
	void readGeometrySection(QXmlStreamReader & reader);
	/*! Reads the children of "SimulationParameters"; throws OLM::Exception for invalid values. */
	void readSimulationParametersSection(QXmlStreamReader & reader);

	/*! Sets the room's defaults (parameters, model settings and four constructions). */
	void setDefaults();

	/*! Room volume [m3]. */
	double volume() const { return Height * Area; }

	/*! Path of the project file read last. */
	QString							m_projectFile;
	/*! Bit flags read by the model adapter. */
	int								InterfaceDefinition;
	/*! Floor area [m2]. */
	double							Area;
	/*! Room height [m]. */
	double							Height;
	/*! Specific heat capacity of the additional mass [J/(kg K)]. */
	double							AdditionalMassHeatCapacity;
	/*! Mass in thermal contact with the room air [kg]. */
	double							AdditionalMass;
	/*! Share [-] of the heating power given to the room air. */
	double							GammaHC;
	/*! Share [-] of the window solar gain given to the room air. */
	double							GammaRad;
	/*! Initial temperature [C]. */
	double							TInitial;
	/*! Initial relative humidity [fraction]. */
	double							RHInitial;
	/*! Output interval [s]. */
	double							OutputTimeSteps;
	bool							CyclicTwoYearSimulation;
	/*! End time [s]. */
	double							SimulationEndTime;
	bool							MoistureBalanceEnabled;
	HeatingModel					m_heatingModel;
	CoolingModel					m_coolingModel;
	MechanicalVentilationModel		m_mechanicalVentilationModel;
	NaturalVentilationModel			m_naturalVentilationModel;
	MoistureLoads					m_moistureLoads;
	UserLoads						m_userLoads;
	ShadingControlModel				m_shadingControlModel;
	std::vector<RoomConstruction>	m_constructions;
	DIN4108_2Assessment				m_din4108_2Assessment;
	/*! Ground reflectance [-]. */
	double							Albedo;
	/*! Key of the climate file in the climate catalogue. */
	QString							ClimateLocation;
	ProjectInformation				m_projectInformation;
};

} // namespace BV

#endif // BV_RoomH
