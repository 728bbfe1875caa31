// The COM runtime of the platform layer in one include.
#pragma once

#include "objbase.h"
#include "oleauto.h"
#include "ocidl.h"
#include "dispimpl.h"
#include "comobj.h"
#include "registrar.h"
