#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "OLM_CSVReader.h"
#include "OLM_Exception.h"
#include "OLM_Path.h"

namespace {

// Writes table files into a fresh temporary folder.
class CSVReaderTest : public ::testing::Test {
protected:
	void SetUp() override {
		std::string tmpl = ::testing::TempDir() + "olm_csv_XXXXXX";
		ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr);
		m_dir = tmpl;
	}
	void TearDown() override {
		for (const std::string& f : m_files)
			std::remove(f.c_str());
		::rmdir(m_dir.c_str());
	}

	OLM::Path write(const std::string& name, const std::string& content) {
		const std::string path = m_dir + "/" + name;
		std::ofstream out(path, std::ios::binary);
		out << content;
		m_files.push_back(path);
		return OLM::Path(path);
	}

	// The records of the exception thrown by reading the file, oldest first.
	std::vector<std::string> errorChain(const OLM::Path& p) {
		std::vector<std::string> chain;
		OLM::CSVReader r;
		try {
			r.read(p, false, true);
			ADD_FAILURE() << "no exception for " << p.utf8();
		}
		catch (OLM::Exception& ex) {
			for (const OLM::Exception::MsgRecord& rec : ex.messageStack())
				chain.push_back(rec.what);
			EXPECT_EQ(ex.messageStack().back().location, "[CSVReader::read]");
		}
		EXPECT_TRUE(r.m_values.empty());
		EXPECT_EQ(r.m_nRows, 0u);
		return chain;
	}

	std::string m_dir;
	std::vector<std::string> m_files;
};

} // namespace


TEST_F(CSVReaderTest, captionsUnitsAndRows) {
	const OLM::Path p = write("t.tsv", "Time [h]\tT [C]\n0\t20\n1\t21.5\n");
	OLM::CSVReader r;
	r.read(p, false, true);
	EXPECT_EQ(r.m_captions, (std::vector<std::string>{"Time", "T"}));
	EXPECT_EQ(r.m_units, (std::vector<std::string>{"h", "C"}));
	EXPECT_EQ(r.m_nColumns, 2u);
	EXPECT_EQ(r.m_nRows, 2u);
	EXPECT_EQ(r.m_values, (std::vector<std::vector<double> >{{0, 20}, {1, 21.5}}));

	OLM::CSVReader plain;
	plain.read(p, false, false);
	EXPECT_EQ(plain.m_captions, (std::vector<std::string>{"Time [h]", "T [C]"}));
	EXPECT_TRUE(plain.m_units.empty());
	EXPECT_EQ(plain.m_nRows, 2u);

	OLM::CSVReader header;
	header.read(p, true, true);
	EXPECT_EQ(header.m_captions.size(), 2u);
	EXPECT_EQ(header.m_units.size(), 2u);
	EXPECT_TRUE(header.m_values.empty());
	EXPECT_EQ(header.m_nRows, 0u);
}


TEST_F(CSVReaderTest, unitForms) {
	struct Case { const char* caption; const char* name; const char* unit; };
	const Case cases[] = {
		{"T [C", "T", "C"},				// no ']': the unit runs to the end
		{"T ]x[", "T ]x[", ""},			// ']' before '[': no unit
		{"rh", "rh", ""},
		{"Flux [ W/m2 ]", "Flux", " W/m2 "},	// the unit is not trimmed
		{"[K]", "", "K"}
	};
	std::string captionLine, row;
	for (const Case& c : cases) {
		captionLine += std::string(c.caption) + "\t";
		row += "1\t";
	}
	const OLM::Path p = write("u.tsv", captionLine + "\n" + row + "\n");
	OLM::CSVReader r;
	r.read(p, false, true);
	ASSERT_EQ(r.m_captions.size(), sizeof(cases)/sizeof(cases[0]));
	for (std::size_t i = 0; i < r.m_captions.size(); ++i) {
		EXPECT_EQ(r.m_captions[i], cases[i].name);
		EXPECT_EQ(r.m_units[i], cases[i].unit);
	}
}


TEST_F(CSVReaderTest, windowsLineEndsBlankLinesAndSeparators) {
	// CRLF everywhere, the caption line included; blank lines and lines of blanks are skipped
	const OLM::Path p = write("crlf.tsv", "Time [h]\tT [C]\r\n0\t20\r\n\r\n \t \r\n1\t1.#QNAN\r\n2\t-3e2\r\n");
	OLM::CSVReader r;
	r.read(p, false, true);
	EXPECT_EQ(r.m_units, (std::vector<std::string>{"h", "C"}));
	EXPECT_EQ(r.m_captions, (std::vector<std::string>{"Time", "T"}));
	ASSERT_EQ(r.m_nRows, 3u);
	EXPECT_EQ(r.m_values[0], (std::vector<double>{0, 20}));
	EXPECT_TRUE(std::isnan(r.m_values[1][1]));
	EXPECT_EQ(r.m_values[2], (std::vector<double>{2, -300}));

	// a unit at the end of a CRLF caption line without ']' keeps no CR
	const OLM::Path q = write("crlf2.tsv", "a\tT [C\r\n1\t2\r\n");
	r.read(q, false, true);
	EXPECT_EQ(r.m_units, (std::vector<std::string>{"", "C"}));

	// another separator, no final line end
	OLM::CSVReader c;
	c.m_separator = ',';
	c.read(write("c.csv", "x,y\n1,2\n3,4"), false, false);
	EXPECT_EQ(c.m_values, (std::vector<std::vector<double> >{{1, 2}, {3, 4}}));
}


TEST_F(CSVReaderTest, secondReadStartsFromAnEmptyTable) {
	OLM::CSVReader r;
	r.read(write("a.tsv", "x\ty\tz\n1\t2\t3\n4\t5\t6\n"), false, true);
	ASSERT_EQ(r.m_nRows, 2u);
	r.read(write("b.tsv", "t [s]\n7\n"), false, true);
	EXPECT_EQ(r.m_nColumns, 1u);
	EXPECT_EQ(r.m_nRows, 1u);
	EXPECT_EQ(r.m_values, (std::vector<std::vector<double> >{{7}}));
	EXPECT_EQ(r.m_units, (std::vector<std::string>{"s"}));
	r.read(write("b.tsv", ""), false, true);
	EXPECT_TRUE(r.m_captions.empty());
	EXPECT_TRUE(r.m_values.empty());
	EXPECT_EQ(r.m_nColumns, 0u);
	EXPECT_EQ(r.m_nRows, 0u);
}


TEST_F(CSVReaderTest, errors) {
	const std::string dir = m_dir;
	struct Case { const char* name; const char* content; std::vector<std::string> chain; };
	const std::vector<Case> cases = {
		// a bad value in the fourth line of the file, after one blank line
		{"v.tsv", "a\tb\n1\t2\n\n3\tabc\n", {"Could not convert 'abc' into value.",
			"Error reading value in column 1 in line #4.", "Error reading file '" + dir + "/v.tsv'."}},
		{"w.tsv", "a\tb\n1\t2\nabc\t3\n", {"Could not convert 'abc' into value.",
			"Error reading value in column 0 in line #3.", "Error reading file '" + dir + "/w.tsv'."}},
		{"m.tsv", "a\tb\n1\t2\t3\n", {"Wrong number of columns in line #2!", "Error reading file '" + dir + "/m.tsv'."}},
		{"f.tsv", "a\tb\n1\n", {"Wrong number of columns in line #2!", "Error reading file '" + dir + "/f.tsv'."}},
		// two separators in a row count as one: an empty field is a missing column
		{"e.tsv", "a\tb\tc\n1\t\t3\n", {"Wrong number of columns in line #2!", "Error reading file '" + dir + "/e.tsv'."}}
	};
	for (const Case& c : cases)
		EXPECT_EQ(errorChain(write(c.name, c.content)), c.chain) << c.name;

	const std::vector<std::string> missing = {"File doesn't exist or cannot open/access file.",
		"Error reading file '" + dir + "/none.tsv'."};
	EXPECT_EQ(errorChain(OLM::Path(dir + "/none.tsv")), missing);
	// a folder is no table
	EXPECT_EQ(errorChain(OLM::Path(dir)).front(), "File doesn't exist or cannot open/access file.");

	// a failed read leaves no rows of the broken file behind, nor those of an earlier read
	OLM::CSVReader r;
	r.read(write("ok.tsv", "a\n1\n"), false, false);
	EXPECT_THROW(r.read(write("bad.tsv", "a\tb\n1\t2\n3\n"), false, false), OLM::Exception);
	EXPECT_TRUE(r.m_values.empty());
	EXPECT_TRUE(r.m_captions.empty());
	EXPECT_EQ(r.m_nRows, 0u);
}


TEST_F(CSVReaderTest, finiteNumbersOnly) {
	// with the flag set, a field must be entirely one finite number; without it the stream rules
	// read the leading number and ignore the rest
	struct Case { const char* field; double lenient; };
	const Case cases[] = {
		{"0x1A", 0}, {"5.7abc", 5.7}, {"5..7", 5}, {"1e-400", 0}, {"5,7", 5}, {"1.#QNAN", NAN}, {"inf", NAN}
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.field);
		const OLM::Path p = write("s.tsv", std::string("t [h]\tT [C]\n0\t20\n\n1\t") + c.field + "\r\n");
		OLM::CSVReader strict;
		strict.m_finiteNumbersOnly = true;
		try {
			strict.read(p, false, true);
			ADD_FAILURE() << "no exception";
		}
		catch (OLM::Exception& ex) {
			ASSERT_EQ(ex.messageStack().size(), 3u);
			EXPECT_EQ(ex.messageStack()[0].what, std::string("Could not convert '") + c.field + "' into a finite number.");
			EXPECT_EQ(ex.messageStack()[1].what, "Error reading value in column 1 in line #4.");
			EXPECT_EQ(ex.messageStack()[2].what, "Error reading file '" + p.utf8() + "'.");
		}
		EXPECT_TRUE(strict.m_values.empty());

		OLM::CSVReader lenient;
		if (std::string(c.field) == "inf")
			continue;	// the stream reads no infinity text
		lenient.read(p, false, true);
		ASSERT_EQ(lenient.m_nRows, 2u);
		if (std::isnan(c.lenient))
			EXPECT_TRUE(std::isnan(lenient.m_values[1][1]));
		else
			EXPECT_EQ(lenient.m_values[1][1], c.lenient);
	}
	OLM::CSVReader strict;
	strict.m_finiteNumbersOnly = true;
	strict.read(write("ok.tsv", "t [h]\tT [C]\r\n 0 \t+20.5\r\n1\t-3e2\r\n"), false, true);
	EXPECT_EQ(strict.m_values, (std::vector<std::vector<double> >{{0, 20.5}, {1, -300}}));
}


TEST(CSVReader, extractColumnIndex) {
	struct Case { const char* path; bool result; const char* stripped; unsigned int column; };
	const Case cases[] = {
		{"C:/z/temp.tsv?3", true, "C:/z/temp.tsv", 3},
		{"x.tsv?3", true, "x.tsv", 3},
		{"data/x.tsv?12", true, "data/x.tsv", 12},
		{"C:/z/temp.tsv", false, "C:/z/temp.tsv", 99},
		{"C:/z/temp.tsv?x", false, "C:/z/temp.tsv?x", 99},
		{"C:/z/temp.tsv?-1", false, "C:/z/temp.tsv?-1", 99},
		{"x.tsv?3x", false, "x.tsv?3x", 99},		// the selector is a number and nothing else
		{"x.tsv?3.5", false, "x.tsv?3.5", 99},
		{"x.tsv?+3", false, "x.tsv?+3", 99},
		{"x.tsv?", false, "x.tsv?", 99},
		{"/z.d/temp", false, "/z.d/temp", 99}
	};
	for (const Case& c : cases) {
		OLM::Path out("something/else");
		unsigned int column = 99;
		EXPECT_EQ(OLM::CSVReader::extractColumnIndex(OLM::Path(c.path), out, column), c.result) << c.path;
		EXPECT_EQ(out.utf8(), c.stripped);
		EXPECT_EQ(column, c.column);
	}
	// the empty path has no extension: false, output the (empty) input
	OLM::Path out("x");
	unsigned int column = 99;
	EXPECT_FALSE(OLM::CSVReader::extractColumnIndex(OLM::Path(), out, column));
	EXPECT_FALSE(out.isValid());
}


TEST_F(CSVReaderTest, brokenFilesGiveErrorsOrWholeTables) {
	// every truncation of a small table and a fixed set of byte changes: the reader either
	// delivers a complete, rectangular table or throws its own error, never a partial table
	const std::string good = "Time [h]\tT [C]\r\n0\t20\r\n1\t21.5\r\n\r\n2\t1.#QNAN\r\n";
	std::vector<std::string> variants;
	for (std::size_t len = 0; len <= good.size(); ++len)
		variants.push_back(good.substr(0, len));
	const char replacements[] = {'\t', '\n', '\r', '[', ']', ' ', 'x', '-', '\0', '\xFF'};
	std::uint32_t seed = 12345u;
	for (int k = 0; k < 300; ++k) {
		seed = seed*1664525u + 1013904223u;
		std::string v = good;
		v[(seed >> 8) % v.size()] = replacements[(seed >> 20) % sizeof(replacements)];
		variants.push_back(v);
	}
	for (std::size_t i = 0; i < variants.size(); ++i) {
		SCOPED_TRACE(testing::Message() << "variant " << i);
		const OLM::Path p = write("broken.tsv", variants[i]);
		OLM::CSVReader r;
		try {
			r.read(p, false, true);
			EXPECT_EQ(r.m_captions.size(), r.m_nColumns);
			EXPECT_EQ(r.m_units.size(), r.m_nColumns);
			EXPECT_EQ(r.m_values.size(), r.m_nRows);
			for (const std::vector<double>& row : r.m_values)
				EXPECT_EQ(row.size(), r.m_nColumns);
		}
		catch (OLM::Exception& ex) {
			EXPECT_EQ(ex.messageStack().back().what, "Error reading file '" + p.utf8() + "'.");
			EXPECT_TRUE(r.m_values.empty());
			EXPECT_EQ(r.m_nColumns, 0u);
		}
	}
}
