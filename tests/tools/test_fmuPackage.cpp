// Opening FMUs: extraction into a temporary folder, refusal of entries that leave it, and the
// resource location URI.

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BVM_FMUPackage.h"
#include "TestDir.h"

namespace fs = std::filesystem;

namespace {

/*! Writes a zip file with the given entries (a name ending in '/' is a folder). */
void writeZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
	int err = 0;
	// ZIP_TRUNCATE discards the content of an existing archive, so a test can write the same file
	// name again and find only the new entries in it.
	zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
	// A failed ASSERT returns from this helper only; the calling test records the failure and runs
	// on.
	ASSERT_NE(z, nullptr);
	for (const auto& e : entries) {
		if (!e.first.empty() && e.first.back() == '/') {
			ASSERT_GE(zip_dir_add(z, e.first.c_str(), ZIP_FL_ENC_UTF_8), 0);
			continue;
		}
		// The last argument 0 leaves the buffer with the caller: libzip reads it only in
		// zip_close, so the strings in entries must stay alive and unchanged until then.
		zip_source_t* src = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
		ASSERT_NE(src, nullptr);
		ASSERT_GE(zip_file_add(z, e.first.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << e.first;
	}
	ASSERT_EQ(zip_close(z), 0);
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison with the expected content.
std::string readFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace


TEST(FMUPackage, ExtractsIntoATemporaryFolderAndRemovesIt) {
	TestDir dir;
	const std::string fmu = dir.path + "/a.fmu";
	// The explicit length 3 keeps the leading zero byte; built from the plain literal, the string
	// would end there and be empty.
	writeZip(fmu, {{"modelDescription.xml", "<x/>"}, {"binaries/linux64/M.so", std::string("\0\1\2", 3)}, {"resources/", ""},
				   {"resources/climate/c.epw", "climate"}});
	std::string folder;
	{
		// The inner scope ends the package's life before the check that its folder is gone; the
		// path is copied out because it is needed after that.
		BVM::FMUPackage pkg(fmu);
		folder = pkg.folder();
		EXPECT_EQ(folder.find(dir.path), std::string::npos); // not next to the file
		EXPECT_EQ(readFile(folder + "/modelDescription.xml"), "<x/>");
		EXPECT_EQ(readFile(pkg.libraryPath("M")), std::string("\0\1\2", 3));
		EXPECT_EQ(readFile(folder + "/resources/climate/c.epw"), "climate");
		EXPECT_EQ(pkg.resourceLocation(), "file://" + folder + "/resources");
	}
	EXPECT_FALSE(fs::exists(folder));
	EXPECT_TRUE(fs::exists(fmu));
}


TEST(FMUPackage, OpensAnUnpackedFolderInPlace) {
	TestDir dir;
	fs::create_directories(dir.path + "/my fmu/resources");
	{
		BVM::FMUPackage pkg(dir.path + "/my fmu/");
		// The trailing slash of the argument is dropped, which also keeps a double slash out of
		// the resource location.
		EXPECT_EQ(pkg.folder(), dir.path + "/my fmu");
		EXPECT_EQ(pkg.resourceLocation(), "file://" + dir.path + "/my%20fmu/resources");
	}
	EXPECT_TRUE(fs::exists(dir.path + "/my fmu/resources")); // an unpacked folder is not removed
}


TEST(FMUPackage, ResourceUriEncoding) {
	// Escaping works byte by byte: the two UTF-8 bytes C3 A4 become %C3%A4, and a literal %
	// becomes %25, while slashes and the characters _ - . ~ stay as they are.
	EXPECT_EQ(BVM::FMUPackage::fileUri("/a b/100%/x_y-z.~/\xC3\xA4#?"), "file:///a%20b/100%25/x_y-z.~/%C3%A4%23%3F");
}


TEST(FMUPackage, RefusesUnsafeOrBrokenArchives) {
	TestDir dir;
	// In "resources/../../escaped.txt" the first step up only cancels "resources"; the second one
	// leaves the extraction folder, so a check of the name's beginning alone would miss it.
	struct Case { const char* label; std::vector<std::pair<std::string, std::string>> entries; };
	const std::vector<Case> cases = {
		{"parent step", {{"modelDescription.xml", "x"}, {"../escaped.txt", "bad"}}},
		{"parent step inside", {{"resources/../../escaped.txt", "bad"}}},
		{"absolute name", {{"/tmp/escaped.txt", "bad"}}},
		{"backslash name", {{"..\\escaped.txt", "bad"}}},
	};
	for (const Case& tc : cases) {
		SCOPED_TRACE(tc.label);
		const std::string fmu = dir.path + "/bad.fmu";
		writeZip(fmu, tc.entries);
		try {
			BVM::FMUPackage pkg(fmu);
			ADD_FAILURE() << "accepted";
		}
		catch (std::runtime_error& ex) {
			EXPECT_NE(std::string(ex.what()).find("unsafe entry name"), std::string::npos) << ex.what();
		}
		EXPECT_FALSE(fs::exists(dir.path + "/escaped.txt"));
		EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
	}
	// an entry that would become a symbolic link (to anywhere) is no plain file
	{
		const std::string fmu = dir.path + "/link.fmu";
		int err = 0;
		zip_t* z = zip_open(fmu.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
		ASSERT_NE(z, nullptr);
		static const char target[] = "/etc/passwd";
		zip_source_t* src = zip_source_buffer(z, target, sizeof(target) - 1, 0);
		const zip_int64_t index = zip_file_add(z, "resources/link", src, 0);
		ASSERT_GE(index, 0);
		// The upper 16 bits of the external attributes hold the Unix mode: 0120000 marks a
		// symbolic link, 0777 its permissions. The entry's data is then the link target.
		ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16), 0);
		ASSERT_EQ(zip_close(z), 0);
		try {
			BVM::FMUPackage pkg(fmu);
			ADD_FAILURE() << "accepted";
		}
		catch (std::runtime_error& ex) {
			EXPECT_NE(std::string(ex.what()).find("no plain file"), std::string::npos) << ex.what();
		}
	}
	// a missing file and a file that is no zip archive
	EXPECT_THROW(BVM::FMUPackage(dir.path + "/missing.fmu"), std::runtime_error);
	{ std::ofstream(dir.path + "/text.fmu") << "not a zip"; }
	try {
		BVM::FMUPackage pkg(dir.path + "/text.fmu");
		ADD_FAILURE() << "accepted";
	}
	catch (std::runtime_error& ex) {
		// The text tells this refusal from the one for a missing file, which is also a
		// std::runtime_error.
		EXPECT_NE(std::string(ex.what()).find("as zip archive"), std::string::npos) << ex.what();
	}
}
