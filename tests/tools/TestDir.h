#ifndef TestDirH
#define TestDirH

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

/*! A temporary folder of the test, removed at its end. */
struct TestDir {
	TestDir() {
		char templ[] = "/tmp/bv_master_test_XXXXXX";
		path = mkdtemp(templ);
	}
	~TestDir() {
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
	std::string path;
};

#endif // TestDirH
