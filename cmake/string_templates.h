// Forced ahead of every C++ source of ours on Windows (ProjectDefaults.cmake).
//
// libstdc++ declares its std::string and std::wstring instantiations
// extern, so one call to a member links the library's whole instantiation
// object: on i686 the linker keeps every function the object's unwind
// table describes (33 KB for std::string alone). Nothing else in the
// program needs those objects (the library's exceptions, which did, are
// not linked: app/library_failures.cpp), so our objects instantiate the
// members they use themselves. -1 is libstdc++'s own setting for "no
// extern templates for basic_string only"; nothing else reads it otherwise.
#ifndef KORVANE_STRING_TEMPLATES_H
#define KORVANE_STRING_TEMPLATES_H
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
#include <string>
#endif
