#ifndef OLMMK_BinaryIOH
#define OLMMK_BinaryIOH

#include <cstring>
#include <cstdint>

namespace OLMMK {

/*! Writes the raw bytes of a value at dataPtr and advances dataPtr (the records are packed and
	little-endian, which is the byte order of every platform this code is built for).
*/
template <typename T>
inline void writeRaw(void *& dataPtr, const T & value) {
	std::memcpy(dataPtr, &value, sizeof(T));
	dataPtr = static_cast<char*>(dataPtr) + sizeof(T);
}

/*! Reads a value from the raw bytes at dataPtr and advances dataPtr. */
template <typename T>
inline T readRaw(void *& dataPtr) {
	T value;
	std::memcpy(&value, dataPtr, sizeof(T));
	dataPtr = static_cast<char*>(dataPtr) + sizeof(T);
	return value;
}

/*! Writes count values of an array at dataPtr and advances dataPtr. */
template <typename T>
inline void writeRawArray(void *& dataPtr, const T * values, std::size_t count) {
	if (count == 0)
		return;
	std::memcpy(dataPtr, values, count*sizeof(T));
	dataPtr = static_cast<char*>(dataPtr) + count*sizeof(T);
}

/*! Reads count values into an array from dataPtr and advances dataPtr. */
template <typename T>
inline void readRawArray(void *& dataPtr, T * values, std::size_t count) {
	if (count == 0)
		return;
	std::memcpy(values, dataPtr, count*sizeof(T));
	dataPtr = static_cast<char*>(dataPtr) + count*sizeof(T);
}

/*! Reads count values into an array from dataPtr, value by value, and advances dataPtr. For the
	large arrays of a state restore: the C library's block copy becomes many times slower when the
	source lies a little below the target modulo the page size (a relation that heap layout decides,
	and an unaligned record makes likely), while this loop keeps its speed for every placement.
*/
template <typename T>
inline void readRawValues(void *& dataPtr, T * values, std::size_t count) {
	const char * src = static_cast<const char *>(dataPtr);
	for (std::size_t i = 0; i < count; ++i)
		std::memcpy(values + i, src + i*sizeof(T), sizeof(T));
	dataPtr = static_cast<char*>(dataPtr) + count*sizeof(T);
}

} // namespace OLMMK

#endif // OLMMK_BinaryIOH
