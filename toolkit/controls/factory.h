// The control element names of the layout language and the classes behind
// them.
#pragma once

#include <memory>
#include <string_view>

#include "toolkit/controls/control.h"

// A new control for the element name (matched without regard to case):
// Control, Container, VerticalLayout, HorizontalLayout, TabLayout, Label,
// Text, Button, Progress, RichEdit. Null for any other name.
std::unique_ptr<CControlUI> createControl(std::string_view elementName);
