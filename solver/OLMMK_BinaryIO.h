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

} // namespace OLMMK

#endif // OLMMK_BinaryIOH
