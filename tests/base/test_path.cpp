#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "OLM_Exception.h"
#include "OLM_MessageHandler.h"
#include "OLM_Path.h"

namespace {

struct TextCase { const char* in; const char* expected; };

// Records messages instead of writing them.
class RecordingHandler : public OLM::MessageHandler {
public:
	void writeMessage(const std::string& msg, int type, const char* location, int verbosity) override {
		m_texts.push_back(msg);
		m_types.push_back(type);
		m_locations.push_back(location ? location : "");
		m_verbosities.push_back(verbosity);
	}
	std::vector<std::string> m_texts;
	std::vector<int> m_types;
	std::vector<std::string> m_locations;
	std::vector<int> m_verbosities;
};

std::string thrownText(const std::function<void()>& f, std::string* location = nullptr) {
	try {
		f();
	}
	catch (OLM::Exception& ex) {
		if (location)
			*location = ex.messageStack().back().location;
		return ex.what();
	}
	return "<no exception>";
}

} // namespace


TEST(Path, normalForm) {
	const TextCase cases[] = {
		{" C:\\data\\x\\ ", "C:/data/x"},
		{"c:", "C:"},
		{"C:/", "C:"},
		{"/", "/"},
		{"./a", "a"},
		{"./", "."},
		{"a//", "a"},
		{"\t/home/u/res/\r", "/home/u/res"},
		{"", ""},
		{"   ", ""},
		{"d:\\", "D:"},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(OLM::Path(c.in).utf8(), c.expected);
		OLM::Path p("old");
		p.set(c.in);
		EXPECT_TRUE(p == c.expected);
		EXPECT_EQ(p.isValid(), std::string(c.expected) != "");
	}
}

TEST(Path, collapseParentSteps) {
	const TextCase cases[] = {
		{"C:/a/../b", "C:/b"},
		{"/a//b/../c", "/a/c"},
		{"/a/./../b", "/b"},			// "." is no real component: ".." removes "a"
		{"/../x", "/x"},				// never above the root
		{"/a/../../b", "/b"},
		{"C:/../x", "C:/x"},			// never above the drive
		{"c:\\a\\..\\..\\x", "C:/x"},
		{"C:/a/../..", "C:"},
		{"/a/b/../../..", "/"},
		{"/a/b/..", "/a/b/.."},
		{"a/../b", "a/../b"},			// relative paths keep their dots
		{"/{root}/../x", "/{root}/../x"},
		{"$(Project)/../x", "$(Project)/../x"},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(OLM::Path(c.in).utf8(), c.expected);
	}
}

// A relative path stays relative: the separators after a leading "./" go with it, and the prefix
// stays where the rest would read as absolute.
TEST(Path, relativeStaysRelative) {
	const TextCase cases[] = {
		{".//a/../b", "a/../b"},
		{".//tmp/x", "tmp/x"},
		{".///a", "a"},
		{".\\\\a", "a"},
		{"././a", "a"},
		{"././/a", "a"},
		{"./../a", "../a"},
		{"./.", "."},
		{".//", "."},
		{"./ /x", "./ /x"},				// a folder " " below the working directory
		{"./c:/x", "./c:/x"},			// a folder "c:", not the drive
		{"a/../b", "a/../b"},
		{"../../x", "../../x"},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(OLM::Path(c.in).utf8(), c.expected);
	}
	EXPECT_EQ((OLM::Path(".") / OLM::Path("//b")).utf8(), "b");
	EXPECT_EQ((OLM::Path(".") / "C:/x").utf8(), "./C:/x");
}

// Normalising a normal form changes nothing.
TEST(Path, normalFormIsStable) {
	const TextCase cases[] = {
		{"a//", "a"},
		{"a///", "a"},
		{"//", "/"},
		{" ./ a", "a"},
		{"././a", "a"},
		{"a /", "a"},
		{"a\t/ /", "a"},
		{"C://", "C:"},
		{"/a/b/../c/.. /", "/a/c/.."},
		{"./\t//", "."},
		{"/x/a /../..", "/"},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		const std::string once = OLM::Path(c.in).utf8();
		EXPECT_EQ(once, c.expected);
		EXPECT_EQ(OLM::Path(once).utf8(), once);
	}
}

// Property over generated texts: normalising twice gives what normalising once gives, a relative
// path stays relative and an absolute one absolute, and a relative path joined with anything
// stays relative.
TEST(Path, normalFormPropertiesOnGeneratedPaths) {
	auto isAbsolute = [](const std::string& t) { return (!t.empty() && t[0] == '/') || (t.size() >= 2 && t[1] == ':'); };
	// pieces that make the normal form work: separators, dots, blanks, drive colons, placeholders
	const char* const pieces[] = {"a", "b", "c", "x:", ".", "..", "/", "/", "//", "\\", " ", "\t", "\r",
								  ":", "{", "}", "$(", ")", "./", "../", "/../", "/./"};
	const std::size_t nPieces = sizeof(pieces)/sizeof(pieces[0]);
	std::mt19937 rng(20261227u);	// fixed seed: the same texts in every run
	std::uniform_int_distribution<std::size_t> pieceDist(0, nPieces - 1);
	std::uniform_int_distribution<int> lengthDist(0, 8);
	auto generate = [&]() {
		std::string t;
		for (int n = lengthDist(rng); n > 0; --n)
			t += pieces[pieceDist(rng)];
		return t;
	};
	for (int i = 0; i < 20000; ++i) {
		const std::string text = generate();
		SCOPED_TRACE("'" + text + "'");
		const OLM::Path once(text);
		ASSERT_EQ(OLM::Path(once.utf8()).utf8(), once.utf8());

		std::string plain = OLM::trimmedCopy(text, " \t\r");
		std::replace(plain.begin(), plain.end(), '\\', '/');
		if (plain.empty()) {
			EXPECT_FALSE(once.isValid());
			continue;
		}
		ASSERT_TRUE(once.isValid());
		ASSERT_EQ(isAbsolute(once.utf8()), isAbsolute(plain)) << "normal form '" << once.utf8() << "'";

		if (!isAbsolute(once.utf8())) {
			const OLM::Path joined = once / OLM::Path(generate());
			EXPECT_FALSE(isAbsolute(joined.utf8())) << "joined '" << joined.utf8() << "'";
		}
	}
}

TEST(Path, joins) {
	struct Case { const char* a; const char* b; const char* expected; };
	const Case cases[] = {
		{"a", "b", "a/b"},
		{"a", "/b", "a/b"},
		{"a", ".", "a"},
		{"a", "/", "a"},
		{"a", "", "a"},
		{".", "b", "b"},
		{"/", "b", "/b"},
		{"/", "/b", "/b"},
		{"/a", "../b", "/a/../b"},		// not normalised
		{"/a", "C:/x", "/a/C:/x"},
		{"/res", "log/screenlog.txt", "/res/log/screenlog.txt"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.a) + " / " + c.b);
		EXPECT_EQ((OLM::Path(c.a) / OLM::Path(c.b)).utf8(), c.expected);
		EXPECT_EQ((OLM::Path(c.a) / std::string(c.b)).utf8(), c.expected);
		EXPECT_EQ((OLM::Path(c.a) / c.b).utf8(), c.expected);
		OLM::Path p(c.a);
		p /= std::string(c.b);
		EXPECT_EQ(p.utf8(), c.expected);
	}
	// an invalid base is an error, not the file-system root
	std::string loc;
	EXPECT_EQ(thrownText([]{ OLM::Path() / "b"; }, &loc), "Cannot append 'b' to an invalid path.");
	EXPECT_EQ(loc, "[Path::operator/=]");
	EXPECT_THROW(OLM::Path() / OLM::Path("b"), OLM::Exception);
	EXPECT_THROW(OLM::Path() / std::string(), OLM::Exception);	// also with nothing to append
	EXPECT_THROW(OLM::Path() / OLM::Path(), OLM::Exception);

	EXPECT_EQ((OLM::Path("data/t.csv") + "?3").utf8(), "data/t.csv?3");
	EXPECT_EQ((OLM::Path("data/t") + std::string(" .csv \t")).utf8(), "data/t.csv");
	EXPECT_EQ((OLM::Path("data") + "\\").utf8(), "data");
}

TEST(Path, fileNameParts) {
	struct Case { const char* path; const char* filename; const char* extension; const char* stripped; };
	const Case cases[] = {
		{"/a", "a", "", "/a"},
		{"C:", "", "", "C:"},
		{".", "", "", "."},
		{"/", "", "", "/"},
		{"dir/file.txt", "file.txt", "txt", "dir/file"},
		{"a.d/b", "b", "", "a.d/b"},
		{".txt", ".txt", "txt", ""},
		{"a.", "a.", "", "a"},
		{"x/archive.tar.gz", "archive.tar.gz", "gz", "x/archive.tar"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		OLM::Path p(c.path);
		EXPECT_EQ(p.filename().utf8(), c.filename);
		EXPECT_EQ(p.extension(), c.extension);
		EXPECT_EQ(p.stripExtension().utf8(), c.stripped);
	}
	std::string loc;
	EXPECT_EQ(thrownText([]{ OLM::Path().filename(); }, &loc), "Invalid path: ''");
	EXPECT_EQ(loc, "[Path::filename]");
	EXPECT_EQ(thrownText([]{ OLM::Path().extension(); }), "Invalid path: ''");
	EXPECT_EQ(thrownText([]{ OLM::Path().stripExtension(); }), "Invalid path: ''");
}

TEST(Path, parentPath) {
	const TextCase cases[] = {
		{"a", "."},
		{"a/b/c", "a/b"},
		{"C:/a", "C:"},
		{"/a", "/"},				// a folder below the root has the root as parent
		{"/a/b", "/a"},
		{"/", ""},
		{"a//", "."},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(OLM::Path(c.in).parentPath().utf8(), c.expected);
	}
	std::string loc;
	EXPECT_EQ(thrownText([]{ OLM::Path("C:").parentPath(); }, &loc), "No parent possible.");
	EXPECT_EQ(loc, "[Path::parentPath]");
	EXPECT_EQ(thrownText([]{ OLM::Path().parentPath(); }, &loc), "Invalid path: ''");
	EXPECT_EQ(loc, "[Path::parentPath]");
}

TEST(Path, fromFileUrl) {
	const TextCase cases[] = {
		// a URI path on POSIX is never a drive path
		{"file:///C:/Users/u/res", "/C:/Users/u/res"},
		{"file:///x:/data", "/x:/data"},
		{"file:/C:/res", "/C:/res"},
		{"file://localhost/c:/x", "/c:/x"},
		{"file:///C%3A/x%2fy", "/C:/x/y"},
		{"file:///home/u/res", "/home/u/res"},
		{"file://server/share", "//server/share"},
		{"file:///ab", "/ab"},							// the root is kept for short paths too
		{"file:///abc", "/abc"},
		{"file:/p", "/p"},
		{"file://localhost/home/u/res/", "/home/u/res"},
		{"file:///home/a%20b/res", "/home/a b/res"},
		{"file:///x%zz%4", "/x%zz%4"},					// malformed escapes stay as written
		{"file:///x%00y", "/x%00y"},					// a NUL would cut the name short
		{"file:///x/%C3%A4", "/x/\xC3\xA4"},
		// decoded characters are part of the name and never trimmed
		{"file:///home/u/a%20", "/home/u/a "},
		{"file:///home/u/a%20/", "/home/u/a "},
		{"file:///home/u/%20a", "/home/u/ a"},
		{"file:///home/u/a%09%0D", "/home/u/a\t\r"},
		{" file:///home/u/a%20\t", "/home/u/a "},		// blanks around the URI are not
		// the scheme and the host name in any case
		{"FILE:///home/u/res", "/home/u/res"},
		{"File:/p", "/p"},
		{"fILe://LocalHost/home/u", "/home/u"},
		{"FiLe://server/share", "//server/share"},
		{"FILE:relative", "FILE:relative"},				// no '/' after the scheme: no URI
		{" C:\\plain\\ ", "C:/plain"},					// no scheme: only normalised
		{"/home/u", "/home/u"},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(OLM::Path::fromFileUrl(c.in).utf8(), c.expected);
	}
	// the parts of such a path keep the blanks
	const OLM::Path p = OLM::Path::fromFileUrl("file:///r/a%20/%20b");
	EXPECT_EQ(p.parentPath().utf8(), "/r/a ");
	EXPECT_EQ(p.filename().utf8(), " b");
	EXPECT_EQ((OLM::Path::fromFileUrl("file:///r/a%20") / "log").utf8(), "/r/a /log");
	EXPECT_EQ((OLM::Path::fromFileUrl("file:///r/a%20") + "").utf8(), "/r/a ");
	EXPECT_EQ(OLM::Path::fromFileUrl("file:///r/t%20.csv").stripExtension().utf8(), "/r/t ");
}

TEST(Path, placeholders) {
	EXPECT_TRUE(OLM::Path("{root}/x").containsPlaceholder());
	EXPECT_TRUE(OLM::Path("$(HOME)/x").containsPlaceholder());
	EXPECT_TRUE(OLM::Path("a}b{").containsPlaceholder());		// both anywhere
	EXPECT_FALSE(OLM::Path("{root/x").containsPlaceholder());
	EXPECT_FALSE(OLM::Path("$HOME)/x").containsPlaceholder());
	EXPECT_EQ(OLM::Path("{root}/../x").absolutePath().utf8(), "{root}/../x");
}

TEST(Path, systemErrorText) {
	EXPECT_EQ(OLM::systemErrorText(ENOENT), "No such file or directory");
	EXPECT_EQ(OLM::systemErrorText(99999), "Cannot retrieve error message with id 99999");
	errno = EACCES;
	EXPECT_EQ(OLM::systemErrorText(0), "Permission denied");
}

TEST(Path, wideForm) {
	EXPECT_EQ(OLM::Path("/x/\xC3\xA4").wide(), (std::wstring{L'/', L'x', L'/', wchar_t(0xE4)}));
}


// *** File system, in a fresh temporary folder ***

class PathFileSystemTest : public ::testing::Test {
protected:
	void SetUp() override {
		std::string tmpl = ::testing::TempDir() + "olm_path_XXXXXX";
		ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr);
		m_dir = OLM::Path(tmpl);
		char buf[4096];
		ASSERT_NE(::getcwd(buf, sizeof(buf)), nullptr);
		m_oldCwd = buf;
		OLM::MessageRouter::instance().installHandler(&m_handler);
	}
	void TearDown() override {
		OLM::MessageRouter::instance().restoreDefaultHandler();
		ASSERT_EQ(::chdir(m_oldCwd.c_str()), 0);
		std::error_code ec;
		std::filesystem::remove_all(m_dir.utf8(), ec);
		ASSERT_FALSE(ec) << ec.message();
	}

	void writeFile(const OLM::Path& p) {
		std::ofstream f(p.utf8());
		f << "x";
	}

	OLM::Path m_dir;
	std::string m_oldCwd;
	RecordingHandler m_handler;
};

TEST_F(PathFileSystemTest, queries) {
	OLM::Path file = m_dir / "f.txt";
	writeFile(file);
	OLM::Path missing = m_dir / "missing";
	struct Case { OLM::Path p; int status; bool exists; bool isDir; bool isFile; };
	const Case cases[] = {
		{m_dir, 0, true, true, false},
		{file, 1, true, false, true},
		{missing, 2, false, false, false},
		{OLM::Path(), 2, false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.p.utf8());
		EXPECT_EQ(c.p.fileStatus(), c.status);
		EXPECT_EQ(c.p.exists(), c.exists);
		EXPECT_EQ(c.p.isDirectory(), c.isDir);
		EXPECT_EQ(c.p.isFile(), c.isFile);
		EXPECT_EQ(c.p.driveType(), 7);
	}
	EXPECT_EQ(OLM::Path("C:/").driveType(), 7);
	EXPECT_EQ(OLM::Path("C:/a").driveType(), 7);
	EXPECT_TRUE(m_handler.m_texts.empty());
}

TEST_F(PathFileSystemTest, makePath) {
	OLM::Path base = m_dir / "x";
	ASSERT_EQ(::mkdir(base.utf8().c_str(), 0777), 0);
	// nested: creates x/y, then x/y/z
	OLM::Path nested = base / "y/z";
	EXPECT_TRUE(nested.makePath());
	EXPECT_TRUE(nested.isDirectory());
	EXPECT_TRUE((base / "y").isDirectory());
	// existing folder
	EXPECT_TRUE(nested.makePath());
	EXPECT_TRUE(m_dir.makePath());
	// a relative path, against the working directory
	ASSERT_EQ(::chdir(m_dir.utf8().c_str()), 0);
	EXPECT_TRUE(OLM::Path("rel/a/b").makePath());
	EXPECT_TRUE((m_dir / "rel/a/b").isDirectory());
	// a results root written ".//res/x" lies below the working directory, not below the root
	EXPECT_TRUE(OLM::Path(".//res/x").makePath());
	EXPECT_TRUE((m_dir / "res/x").isDirectory());
	EXPECT_EQ(OLM::Path(".//res/x").absolutePath().utf8(), (OLM::Path::current() / "res/x").utf8());
	EXPECT_TRUE(m_handler.m_texts.empty());

	// a regular file in the way: false, without a message
	OLM::Path file = m_dir / "file";
	writeFile(file);
	EXPECT_FALSE(file.makePath());
	EXPECT_FALSE((file / "sub/dir").makePath());
	EXPECT_FALSE(OLM::Path().makePath());
	EXPECT_TRUE(m_handler.m_texts.empty());
	EXPECT_FALSE((file / "sub").exists());
}

TEST_F(PathFileSystemTest, folderFromUriKeepsDecodedBlank) {
	const OLM::Path dir = OLM::Path::fromFileUrl("file://" + m_dir.utf8() + "/res%20/log");
	EXPECT_TRUE(dir.makePath());
	EXPECT_TRUE(std::filesystem::is_directory(m_dir.utf8() + "/res /log"));
	EXPECT_FALSE(std::filesystem::exists(m_dir.utf8() + "/res"));
	EXPECT_TRUE(m_handler.m_texts.empty());
}

TEST_F(PathFileSystemTest, makePathReportsSystemError) {
	OLM::Path tooLong = m_dir / std::string(300, 'n');
	EXPECT_FALSE(tooLong.makePath());
	ASSERT_EQ(m_handler.m_texts.size(), 1u);
	EXPECT_EQ(m_handler.m_texts[0], "File name too long\nError in CreateDirectoryW().");
	EXPECT_EQ(m_handler.m_types[0], OLM::MT_Error);
	EXPECT_EQ(m_handler.m_locations[0], "[OLM_Path::makePath]");
	EXPECT_EQ(m_handler.m_verbosities[0], -1);
}

TEST_F(PathFileSystemTest, currentAndAbsolutePath) {
	ASSERT_TRUE((m_dir / "work").makePath());
	OLM::Path work = m_dir / "work";
	ASSERT_EQ(::chdir(work.utf8().c_str()), 0);
	// the temporary folder may lie below a symbolic link: compare with what the system reports
	char buf[4096];
	ASSERT_NE(::getcwd(buf, sizeof(buf)), nullptr);
	OLM::Path cwd(buf);
	EXPECT_EQ(OLM::Path::current().utf8(), cwd.utf8());

	const TextCase cases[] = {
		{".", ""},
		{"x", "/x"},
		{"./x/y", "/x/y"},
		{"../x", "/../x"},
	};
	for (const TextCase& c : cases) {
		SCOPED_TRACE(c.in);
		std::string expected = OLM::Path(cwd.utf8() + c.expected).utf8();
		EXPECT_EQ(OLM::Path(c.in).absolutePath().utf8(), expected);
	}
	EXPECT_EQ(OLM::Path("../x").absolutePath().utf8(), (cwd.parentPath() / "x").utf8());
	// a relative path that keeps its "./" keeps its meaning below the working directory
	EXPECT_EQ(OLM::Path("./ /x").absolutePath().utf8(), cwd.utf8() + "/ /x");
	EXPECT_EQ(OLM::Path("./c:/x").absolutePath().utf8(), cwd.utf8() + "/c:/x");
	EXPECT_EQ(OLM::Path::fromFileUrl("file:///r/%20b").filename().absolutePath().utf8(), cwd.utf8() + "/ b");
	EXPECT_EQ(OLM::Path("/a/../b").absolutePath().utf8(), "/b");
	EXPECT_EQ(OLM::Path().absolutePath().utf8(), "");
	EXPECT_TRUE(m_handler.m_texts.empty());
}

TEST_F(PathFileSystemTest, currentFailsForRemovedFolder) {
	OLM::Path gone = m_dir / "gone";
	ASSERT_TRUE(gone.makePath());
	ASSERT_EQ(::chdir(gone.utf8().c_str()), 0);
	ASSERT_EQ(::rmdir(gone.utf8().c_str()), 0);
	EXPECT_FALSE(OLM::Path::current().isValid());
	ASSERT_EQ(m_handler.m_texts.size(), 1u);
	EXPECT_EQ(m_handler.m_texts[0], "Couldn't deduce user directory. ");
	EXPECT_EQ(m_handler.m_locations[0], "[current()]");
	EXPECT_EQ(m_handler.m_verbosities[0], -1);
	// relative paths cannot be made absolute then: an error, not a path below the root
	EXPECT_THROW(OLM::Path("x").absolutePath(), OLM::Exception);
}
