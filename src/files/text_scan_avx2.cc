// Built with -mavx2 (see CMakeLists.txt) and called only where the
// processor has AVX2.
#include "files/text_scan_lanes.h"
#include "simd/lanes_avx2.h"

#if defined(__x86_64__) && defined(__AVX2__)

namespace belz::files::detail {
using simd::Avx2Lanes;

LaneScan find_text_control_avx2(const char* begin, std::size_t size) {
  return find_text_control_in_lanes<Avx2Lanes>(begin, size);
}

LaneScan find_text_change_avx2(const char* begin, std::size_t size) {
  return find_text_change_in_lanes<Avx2Lanes, likely_changes_at<Avx2Lanes>>(begin, size);
}

}  // namespace belz::files::detail
#endif
