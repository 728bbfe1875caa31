// The layout tables of the library's two dialogs.
#pragma once

#include "forms.h"

const vcl::TFormSpec& PassDlgfForm();
const vcl::TFormSpec& SyomeiDlgfForm();
