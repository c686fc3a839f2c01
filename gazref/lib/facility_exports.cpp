// The facility search, the category list and the administrative-area list.
//
// Each export empties the facility rows, runs its search into the rows or
// into the result file, refreshes the facility total and answers the
// search's result. The array forms of the facility search and of the
// category list then reorder the rows by the display-priority table of the
// data folder; the result files keep the search order (their rows are not
// counted in the total, so the step never sees them). A table that is there
// but cannot be read fails the export with its message (the rows stay in
// search order).

#include "gazref/display_priority.h"
#include "gazref/facility_lists.h"
#include "gazref/facility_search.h"
#include "gazref/gazref_state.h"
#include "gazref/lib/export.h"

namespace {

GazrefState& State() { return TheGazrefState(); }

// The frame of every export, its call read on one version of its files
// (RunExportCall): no facility rows before each search, the final number
// of the full-form record read from its own field, and the facility total
// refreshed after the search (before run() reorders the rows) and at the
// end.
template <typename Run>
int RunFacilityExport(char* message, Run run) {
  GazrefState& state = State();
  state.FuyoFromCode = 0;
  const int result = RunExportCall(message, 0, [&] { ClearShisetsuResults(&state); }, run);
  RefreshShisetsuTotal(&state);
  return result;
}

}  // namespace

GZR_API int GZR_Shisetsu_FindListFirst(const char* dai, const char* chu, const char* sho,
                                       const char* name, const char* admin, int latitude,
                                       int longitude, double radius, const char* dataFolder,
                                       int maximum, int* overflow, char* message) {
  return RunFacilityExport(message, [&] {
    GazrefState& state = State();
    const int result = FindFacilities(ArraySink(&state.ShisetsuResultArray),
                                      {dai, chu, sho, name, admin, latitude, longitude, radius,
                                       dataFolder, maximum, overflow, message});
    RefreshShisetsuTotal(&state);
    if (!ReorderFacilityRowsByPriority(&state.ShisetsuResultArray, state.ShisetsuTotal,
                                       dataFolder, message))
      return 0;
    return result;
  });
}

GZR_API int GZR_Shisetsu_FindListFirstFL(const char* resultFile, const char* dai, const char* chu,
                                         const char* sho, const char* name, const char* admin,
                                         int latitude, int longitude, double radius,
                                         const char* dataFolder, int maximum, int* overflow,
                                         char* message) {
  return RunFacilityExport(message, [&] {
    return FindFacilities(FileSink(resultFile), {dai, chu, sho, name, admin, latitude, longitude,
                                                 radius, dataFolder, maximum, overflow, message});
  });
}

GZR_API int GZR_Bunrui_FindListFirst(const char* category, const char* prefecture,
                                     const char* municipality, const char* dataFolder, int maximum,
                                     int* overflow, char* message) {
  return RunFacilityExport(message, [&] {
    GazrefState& state = State();
    const int result =
        ListCategories(ArraySink(&state.ShisetsuResultArray),
                       {category, prefecture, municipality, dataFolder, maximum, overflow, message});
    RefreshShisetsuTotal(&state);
    if (!ReorderCategoryRowsByPriority(&state.ShisetsuResultArray, state.ShisetsuTotal, category,
                                       dataFolder, message))
      return 0;
    return result;
  });
}

GZR_API int GZR_Bunrui_FindListFirstFL(const char* resultFile, const char* category,
                                       const char* prefecture, const char* municipality,
                                       const char* dataFolder, int maximum, int* overflow,
                                       char* message) {
  return RunFacilityExport(message, [&] {
    return ListCategories(FileSink(resultFile), {category, prefecture, municipality, dataFolder,
                                                 maximum, overflow, message});
  });
}

GZR_API int GZR_Gyosei_FindListFirst(const char* category, const char* dataFolder, int maximum,
                                     int* overflow, char* message) {
  return RunFacilityExport(message, [&] {
    return ListAreas(ArraySink(&State().ShisetsuResultArray),
                     {category, dataFolder, maximum, overflow, message});
  });
}

GZR_API int GZR_Gyosei_FindListFirstFL(const char* resultFile, const char* category,
                                       const char* dataFolder, int maximum, int* overflow,
                                       char* message) {
  return RunFacilityExport(message, [&] {
    return ListAreas(FileSink(resultFile), {category, dataFolder, maximum, overflow, message});
  });
}
