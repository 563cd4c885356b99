/* A minimal FMI 2.0 Co-Simulation master in C that needs nothing but the C library: it loads the
   binary of an unpacked FMU with dlopen and runs it from 0 to the stop time in fixed steps
   (instantiate, set up, set the results root, initialise, DoSteps, terminate, free).

	 bv_c_loader <unpacked FMU folder> <results root> <stop time [s]> <step [s]>

   Exit codes: 0 simulated, 1 wrong command line or unreadable model description, 2 the binary
   does not load (the loader's message is printed), 3 an FMI function is missing, 4 an FMI call
   failed. Used by the package tests in a mount namespace in which the machine's copies of the
   bundled libraries are hidden, so it must not itself need any of them. */

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fmi2Interface.h"

static void logger(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
				   fmi2String category, fmi2String message, ...)
{
	va_list args;
	(void)env;
	printf("[%s] %s (status %d): ", category ? category : "", instanceName ? instanceName : "", (int)status);
	va_start(args, message);
	vprintf(message, args);
	va_end(args);
	printf("\n");
}

/* The guid attribute of the model description, in a buffer of `size` bytes; 0 when not found. */
static int readGuid(const char* modelDescription, char* guid, size_t size) {
	char text[65536];
	size_t n;
	const char* start;
	const char* end;
	FILE* f = fopen(modelDescription, "rb");
	if (f == NULL)
		return 0;
	n = fread(text, 1, sizeof(text) - 1, f);
	fclose(f);
	text[n] = '\0';
	start = strstr(text, " guid=\"");
	if (start == NULL)
		return 0;
	start += strlen(" guid=\"");
	end = strchr(start, '"');
	if (end == NULL || (size_t)(end - start) >= size)
		return 0;
	memcpy(guid, start, (size_t)(end - start));
	guid[end - start] = '\0';
	return 1;
}

/* file:// URI of an absolute path into a buffer of `size` bytes, every byte but the unreserved
   ones and '/' percent-encoded; 0 when it does not fit. */
static int fileUri(const char* path, char* uri, size_t size) {
	static const char hex[] = "0123456789ABCDEF";
	const unsigned char* p;
	size_t n = strlen("file://");
	if (size < n + 1)
		return 0;
	strcpy(uri, "file://");
	for (p = (const unsigned char*)path; *p != '\0'; ++p) {
		if (n + 4 > size)
			return 0;
		if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || strchr("-._~/", *p) != NULL)
			uri[n++] = (char)*p;
		else {
			uri[n++] = '%';
			uri[n++] = hex[*p >> 4];
			uri[n++] = hex[*p & 15];
		}
	}
	uri[n] = '\0';
	return 1;
}

/* folder/name into a buffer of `size` bytes; 0 when it does not fit. */
static int joined(const char* folder, const char* name, char* path, size_t size) {
	const int n = snprintf(path, size, "%s/%s", folder, name);
	return n > 0 && (size_t)n < size;
}

int main(int argc, char* argv[]) {
	__typeof__(&fmi2Instantiate) instantiate;
	__typeof__(&fmi2SetupExperiment) setupExperiment;
	__typeof__(&fmi2SetString) setString;
	__typeof__(&fmi2EnterInitializationMode) enterInitializationMode;
	__typeof__(&fmi2ExitInitializationMode) exitInitializationMode;
	__typeof__(&fmi2DoStep) doStep;
	__typeof__(&fmi2Terminate) terminate;
	__typeof__(&fmi2FreeInstance) freeInstance;
	fmi2CallbackFunctions callbacks = { logger, calloc, free, NULL, NULL };
	const fmi2ValueReference resultsRootReference = 42;
	char guid[128], binary[4096], description[4096], resources[4096], uri[3 * 4096 + 8];
	const char* resultsRoot;
	double stop, h, t;
	long k, steps;
	void* lib;
	fmi2Component c;
	int ok;

	if (argc != 5 || (stop = atof(argv[3])) <= 0 || (h = atof(argv[4])) <= 0) {
		fprintf(stderr, "usage: bv_c_loader <unpacked FMU folder> <results root> <stop time> <step>\n");
		return 1;
	}
	resultsRoot = argv[2];
	if (!joined(argv[1], "binaries/linux64/BramveldeFMI2.so", binary, sizeof(binary))
		|| !joined(argv[1], "modelDescription.xml", description, sizeof(description))
		|| !joined(argv[1], "resources", resources, sizeof(resources)) || !fileUri(resources, uri, sizeof(uri))) {
		fprintf(stderr, "path too long: %s\n", argv[1]);
		return 1;
	}
	if (!readGuid(description, guid, sizeof(guid))) {
		fprintf(stderr, "no guid in %s\n", description);
		return 1;
	}

	lib = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
	if (lib == NULL) {
		printf("dlopen failed: %s\n", dlerror());
		return 2;
	}
#define BV_FMI_FUNCTION(var, name) \
	if ((var = (__typeof__(var))dlsym(lib, #name)) == NULL) { printf("missing %s\n", #name); return 3; }
	BV_FMI_FUNCTION(instantiate, fmi2Instantiate)
	BV_FMI_FUNCTION(setupExperiment, fmi2SetupExperiment)
	BV_FMI_FUNCTION(setString, fmi2SetString)
	BV_FMI_FUNCTION(enterInitializationMode, fmi2EnterInitializationMode)
	BV_FMI_FUNCTION(exitInitializationMode, fmi2ExitInitializationMode)
	BV_FMI_FUNCTION(doStep, fmi2DoStep)
	BV_FMI_FUNCTION(terminate, fmi2Terminate)
	BV_FMI_FUNCTION(freeInstance, fmi2FreeInstance)
#undef BV_FMI_FUNCTION

	c = instantiate("c_loader", fmi2CoSimulation, guid, uri, &callbacks, fmi2False, fmi2True);
	if (c == NULL) {
		printf("fmi2Instantiate failed\n");
		return 4;
	}
	ok = setupExperiment(c, fmi2False, 0, 0, fmi2True, stop) == fmi2OK
		 && setString(c, &resultsRootReference, 1, &resultsRoot) == fmi2OK
		 && enterInitializationMode(c) == fmi2OK
		 && exitInitializationMode(c) == fmi2OK;
	t = 0;
	steps = (long)(stop / h + 0.5);
	for (k = 0; ok && k < steps; ++k) {
		ok = doStep(c, t, h, fmi2True) == fmi2OK;
		t = (double)(k + 1) * h; /* communication points counted from 0, no summed round-off */
	}
	ok = ok && terminate(c) == fmi2OK;
	freeInstance(c);
	/* the library stays loaded until the process ends, as in most masters: Qt and GLib are not
	   made to be unloaded, and what their globals hold would count as leaked after dlclose */
	if (!ok) {
		printf("an FMI call failed at t = %.17g s\n", t);
		return 4;
	}
	printf("simulated to t = %.17g s\n", t);
	return 0;
}
