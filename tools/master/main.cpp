// bvmaster: the project's own FMI 2.0 master. Runs an FMU's Co-Simulation interface over its
// default experiment and reports the logger's messages, the wall time and the speed.

#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BVM_CoSimulationRun.h"

int main(int argc, char* argv[]) {
	std::vector<std::string> args(argv + 1, argv + argc);
	BVM::RunSettings settings;
	try {
		bool help = false;
		settings = BVM::RunSettings::fromArguments(args, help);
		if (help) {
			std::cout << BVM::RunSettings::usage();
			return 0;
		}
	}
	catch (std::invalid_argument& ex) {
		std::cerr << "bvmaster: " << ex.what() << "\n\n" << BVM::RunSettings::usage();
		return 2;
	}
	BVM::CoSimulationRun run(std::cout, std::cerr, isatty(STDOUT_FILENO) != 0);
	return run.run(settings);
}
