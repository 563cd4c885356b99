#ifndef support_RecordDamageH
#define support_RecordDamageH

// Damaged copies of a valid FMU-state section for robustness tests of the section readers.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "OLM_Exception.h"

/*! Feeds damaged copies of a valid section to read: for every cut length the bytes from the cut
	on are zeroed, and a fixed-seed set of single bytes is replaced by other values. Each copy lies
	in a heap block of exactly the section's size, so a read past its end is caught by the address
	sanitizer. read gets the cursor and must either throw OLM::Exception or move the cursor by
	exactly the section's size. Before each copy restore() puts the valid section back. After a
	refusal, state() must still give the valid section's bytes (a refused read changes nothing);
	after an acceptance, use() must work on the object (it may expect damaged values).
	Returns the number of refused copies.
*/
inline unsigned int feedDamagedSections(const std::vector<char> & valid,
										const std::function<void(void *&)> & read,
										const std::function<void()> & restore,
										const std::function<std::vector<char>()> & state,
										const std::function<void()> & use,
										unsigned int byteChanges = 400)
{
	std::vector<std::vector<char> > copies;
	for (std::size_t cut = 0; cut < valid.size(); ++cut) {
		std::vector<char> c(valid);
		for (std::size_t k = cut; k < c.size(); ++k)
			c[k] = 0;
		copies.push_back(c);
	}
	std::mt19937 rng(20241);
	std::uniform_int_distribution<std::size_t> pos(0, valid.size() - 1);
	std::uniform_int_distribution<int> delta(1, 255);
	for (unsigned int f = 0; f < byteChanges; ++f) {
		std::vector<char> c(valid);
		std::size_t k = pos(rng);
		c[k] = static_cast<char>(static_cast<unsigned char>(c[k]) ^ static_cast<unsigned char>(delta(rng)));
		copies.push_back(c);
	}

	unsigned int refused = 0;
	for (std::size_t i = 0; i < copies.size(); ++i) {
		restore();
		std::vector<char> block(copies[i]);
		void * ptr = block.data();
		bool accepted = false;
		try {
			read(ptr);
			accepted = true;
		}
		catch (OLM::Exception &) {
			++refused;
		}
		if (accepted) {
			EXPECT_EQ(static_cast<char*>(ptr) - block.data(), static_cast<std::ptrdiff_t>(valid.size())) << "copy " << i;
			use();
		}
		else {
			EXPECT_EQ(state(), valid) << "refused copy " << i << " changed the object";
		}
	}
	return refused;
}

#endif // support_RecordDamageH
