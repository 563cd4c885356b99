#ifndef BVM_FMUPackageH
#define BVM_FMUPackageH

#include <string>

namespace BVM {

/*! An FMU on disk: a folder with modelDescription.xml, binaries/ and resources/. An .fmu file is
	extracted into a new temporary folder first, which the destructor removes again. */
class FMUPackage {
public:
	/*! Opens a folder as it is, or extracts a file; throws std::runtime_error. */
	explicit FMUPackage(const std::string& path);
	~FMUPackage();

	FMUPackage(const FMUPackage&) = delete;
	FMUPackage& operator=(const FMUPackage&) = delete;

	/*! The FMU's folder (absolute). */
	const std::string& folder() const { return m_folder; }
	/*! The file URI of the resources folder, as fmi2Instantiate expects it. */
	std::string resourceLocation() const;
	/*! The shared library of a model identifier: binaries/linux64/<id>.so. */
	std::string libraryPath(const std::string& modelIdentifier) const;

	/*! Extracts every entry of a zip file below targetDir. Entry names that are absolute or climb
		out of the folder ("..") are refused, as are entries that are neither files nor folders;
		throws std::runtime_error. */
	static void extractZip(const std::string& zipFile, const std::string& targetDir);

	/*! file URI of an absolute path, with every byte outside the unreserved set and '/' percent-encoded. */
	static std::string fileUri(const std::string& absolutePath);

private:
	std::string	m_folder;
	/*! True when m_folder is a temporary extraction folder of ours. */
	bool		m_temporary = false;
};

} // namespace BVM

#endif // BVM_FMUPackageH
