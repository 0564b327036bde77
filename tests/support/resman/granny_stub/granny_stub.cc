// A stand-in for the game's model library, built as a loadable module for
// the bridge tests.
//
// The full build exports the conversion entry point as
// "_GrannyConvertFileToRaw_8"; ELF linkers read an "@" in a symbol name as a
// version, so the tests rename that export to its decorated form
// "_GrannyConvertFileToRaw@8" when they install the module as granny2.dll
// (see elf_export.h). The GRANNY_STUB_WITHOUT_EXPORT build offers only the
// undecorated name, which the bridge must not accept.

#ifdef GRANNY_STUB_WITHOUT_EXPORT
extern "C" __attribute__((visibility("default"))) int GrannyConvertFileToRaw(int source,
                                                                             int destination) {
  return source - destination;
}
#else
extern "C" __attribute__((visibility("default"))) int GrannyStubConvertFileToRaw(
    int source, int destination) __asm__("_GrannyConvertFileToRaw_8");

// A value the tests can recognise, to tell which library was loaded.
extern "C" int GrannyStubConvertFileToRaw(int source, int destination) {
  return source * 1000 + destination;
}
#endif
