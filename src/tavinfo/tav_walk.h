#pragma once
// tavinfo's names for the shared TAV walk.
#include "tavfile/tav_walk.h"

namespace tavinfo {

using tavfile::describeFault;
using tavfile::TavRecord;
using tavfile::Visit;
using tavfile::walkTavFile;
using tavfile::WalkFault;
using tavfile::WalkResult;
using tavfile::WalkSamples;

}  // namespace tavinfo
