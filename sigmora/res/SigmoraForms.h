// The layout tables of the library's two dialogs.
#pragma once

#include "forms.h"

const vcl::TFormLayout& PassDlgfForm();
const vcl::TFormLayout& SyomeiDlgfForm();
