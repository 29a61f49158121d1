// Forced ahead of every C++ source of ours on Windows (ProjectDefaults.cmake).
//
// libstdc++ declares its std::string and std::wstring instantiations
// extern, so one call to a member links the library's whole instantiation
// object: on i686 the linker keeps every function the object's unwind
// table describes. std::string's object is linked anyway (the library's own
// exceptions and std::system_error use it), so that declaration stays;
// std::wstring's only we would link, for a few members, so our objects
// instantiate those themselves. -1 is libstdc++'s own setting for "no
// extern templates for basic_string only"; nothing else reads it otherwise.
#ifndef KORVANE_STRING_TEMPLATES_H
#define KORVANE_STRING_TEMPLATES_H
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
#include <string>
extern template class std::basic_string<char>;
#endif
