// The two colours with which the signing dialogs paint their panels; pages set them through
// the signing object's SystemColor property. One store per process.
#pragma once

#include <string>

#include "forms.h"

vcl::TColor GetNamedColor(const std::string& name);
void SetNamedColor(const std::string& name, vcl::TColor color);
