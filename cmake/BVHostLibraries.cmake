# The shared libraries that the FMU package takes from the machine it runs on: glibc's own (the
# C library, its companions and the dynamic loader), which must be the process's own glibc and
# are never bundled. Everything else the FMU's binary needs is bundled in binaries/linux64.
set(BV_GLIBC_LIBRARIES
    ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1
    libmvec.so.1 libresolv.so.2 libutil.so.1 libanl.so.1 libnsl.so.1 libthread_db.so.1
    libBrokenLocale.so.1 libc_malloc_debug.so.0)
# A sanitizer build's binary also needs the compiler's sanitizer runtimes: a tool of the build
# machine, not a part of a package for other machines, so they stay the machine's as well.
set(BV_SANITIZER_RUNTIME_REGEX "^lib(asan|ubsan|lsan|tsan)[.]so[.][0-9]+$")
