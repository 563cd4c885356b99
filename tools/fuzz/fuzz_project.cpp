// Project reader: any bytes as the project file; a broken file is an OLM::Exception, never a crash.

#include <cstddef>
#include <cstdint>

#include <QString>

#include <OLM_Exception.h>

#include <BV_Database.h>
#include <BV_ProjectReader.h>
#include <BV_Room.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
	BVFuzz::silenceMessages();
	const std::string path = BVFuzz::writeInput("bramvelde_project.rmxml", data, size);
	BV::Room room;
	BV::Database db;
	try {
		BV::readProject(QString::fromStdString(path), room, db);
	}
	catch (OLM::Exception&) {
	}
	return 0;
}
