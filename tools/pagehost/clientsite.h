// The page's client site: a windowless container that offers nothing beyond its identity.
#pragma once

#include "ole.h"

namespace pagehost {

IOleClientSite* NewClientSite();

}  // namespace pagehost
