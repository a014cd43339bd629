#pragma once

// The password of the container seeds (fuzz/make-seeds.sh uses the same).
inline constexpr const char* FuzzContainerPassword = "varnel-fuzz";
