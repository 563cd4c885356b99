#ifndef ProcessOutputH
#define ProcessOutputH

#include <sys/wait.h>

#include <cstdio>
#include <string>

/*! What a command printed (standard output, and standard error when the command redirects it)
	and its exit code (-1 when it did not exit normally or could not be started). */
struct ProcessOutput {
	int			exitCode = -1;
	std::string	output;
};

/*! Runs a shell command and collects its output. */
inline ProcessOutput runProcess(const std::string& command) {
	ProcessOutput r;
	FILE* p = popen(command.c_str(), "r");
	if (p == nullptr)
		return r;
	char buf[4096];
	std::size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
		r.output.append(buf, n);
	const int status = pclose(p);
	r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return r;
}

/*! Runs the master program with the arguments, standard error merged into the output. */
inline ProcessOutput runMasterProgram(const std::string& master, const std::string& arguments) {
	return runProcess("'" + master + "' " + arguments + " 2>&1");
}

#endif // ProcessOutputH
