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

/* file:// URI of an absolute path; every byte but the unreserved ones and '/' percent-encoded. */
static char* fileUri(const char* path) {
	static const char hex[] = "0123456789ABCDEF";
	char* uri = malloc(strlen("file://") + 3 * strlen(path) + 1);
	char* out;
	const unsigned char* p;
	if (uri == NULL)
		return NULL;
	strcpy(uri, "file://");
	out = uri + strlen(uri);
	for (p = (const unsigned char*)path; *p != '\0'; ++p) {
		if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || strchr("-._~/", *p) != NULL)
			*out++ = (char)*p;
		else {
			*out++ = '%';
			*out++ = hex[*p >> 4];
			*out++ = hex[*p & 15];
		}
	}
	*out = '\0';
	return uri;
}

static char* joined(const char* folder, const char* name) {
	char* s = malloc(strlen(folder) + strlen(name) + 2);
	if (s != NULL)
		sprintf(s, "%s/%s", folder, name);
	return s;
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
	char guid[128];
	char *binary, *description, *resources, *uri;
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
	binary = joined(argv[1], "binaries/linux64/BramveldeFMI2.so");
	description = joined(argv[1], "modelDescription.xml");
	resources = joined(argv[1], "resources");
	if (binary == NULL || description == NULL || resources == NULL || (uri = fileUri(resources)) == NULL)
		return 1;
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
	dlclose(lib);
	free(uri);
	free(resources);
	free(description);
	free(binary);
	if (!ok) {
		printf("an FMI call failed at t = %.17g s\n", t);
		return 4;
	}
	printf("simulated to t = %.17g s\n", t);
	return 0;
}
