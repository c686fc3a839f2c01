/*
 * Reads a nested grid index over the points of a table kept in a separate table database, and
 * answers rectangle searches with it. Open checks the magic and keeps the header's values.
 * ReadFieldNames needs a database attached after Open; it reads the table and coordinate field
 * names and keeps the fields' types. A search visits each cell of the top table at 80 that the
 * rectangle overlaps, recurses into the finer table of each divided cell and follows the point
 * chains of the others. For each point it reads the coordinates from the database before adding
 * the record identifier. One GridSearch carries the visited tables and point records through the
 * whole walk, and failed reads set flags that stay set until Close.
 */
#include "gazref/facility_grid_index.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_set>

#include "common/file_access.h"
#include "common/le_bytes.h"
#include "common/numeric.h"
#include "common/record_array.h"
#include "tabledb/table_database.h"
#include "tabledb/tdb_format.h"

namespace {

// Compared with the first eight header bytes by memcmp; the array holds exactly those eight
// characters and no NUL.
constexpr char kGridMagic[8] = {'D', 'B', 'I', 'N', 'D', 'E', 'X', 'B'};

uint32_t U32(const unsigned char* p) { return LoadLeValue<uint32_t>(p); }

// isfinite rejects NaN and both infinities, so only positive finite sizes pass.
bool IsCellSize(double size) { return std::isfinite(size) && size > 0; }

// One search: the rectangle, the output and what has been visited, so that
// a damaged file cannot make the walk go round.
struct GridSearch {
  FacilityGridIndex* index;
  double rect[4];  // lowest x, lowest y, highest x, highest y
  CRecordList* list;
  // Used at every level, since each finer grid has the top grid's shape.
  int32_t nx;
  int32_t ny;
  std::unordered_set<uint32_t> tables;  // cell tables entered
  std::unordered_set<uint32_t> points;  // point records read
};

// The cell index of a coordinate: (value − origin) / size truncated toward
// zero and clamped into 0 .. count − 1. The clamp is made on the double, so
// a huge, infinite or undefined quotient (a cell size of 0 in a damaged
// header) never reaches the integer conversion; NaN counts as 0.
int32_t CellIndex(double value, double origin, double size, int32_t count) {
  // Example: value 25, origin 0, size 10, count 4 gives 2; value 100 gives 10, clamped to 3; value
  // −5 gives −0, which passes q >= 0 and becomes cell 0.
  double q = std::trunc((value - origin) / size);
  if (!(q >= 0)) q = 0;
  // Callers pass counts of at least 1, so the last index is never negative.
  const double last = static_cast<double>(count - 1);
  if (q > last) q = last;
  return static_cast<int32_t>(q);
}

// A field read by one of the database's typed getters, as a double; the
// 8-bit CHAR type counts as signed.
template <typename T>
int ReadAsDouble(CTableDatabase& db,
                 int (CTableDatabase::*get)(uint32_t, const char*, const char*, T*),
                 uint32_t record, const char* table, const char* field, double* value) {
  T v{};
  // A getter's 0 is passed on and *value stays untouched.
  if (!(db.*get)(record, table, field, &v)) return 0;
  // Example: the byte 0xFF reads as −1, not 255, whatever the signedness of plain char.
  if constexpr (std::is_same_v<T, char>) {
    *value = static_cast<signed char>(v);
  } else {
    *value = static_cast<double>(v);
  }
  return 1;
}

int WalkPoints(GridSearch& s, uint32_t position) {
  while (position != 0) {
    // A point record met twice means the chain loops (or two chains meet).
    if (!s.points.insert(position).second) return 0;
    GridPoint point;
    // The point record comes from the index file and its coordinates from the database; a failure
    // of either ends the whole search with 0.
    if (!s.index->ReadPointRecord(position, &point)) return 0;
    double x = 0;
    double y = 0;
    if (!s.index->ReadPointCoordinates(point.recordId, &x, &y)) return 0;
    // Points outside the rectangle are skipped; identifiers added before a later failure stay in
    // the list.
    if (IsPointInRect(x, y, s.rect) && !s.list->Add(&point.recordId)) return 0;
    position = point.next;
  }
  return 1;
}

int SearchGridCells(GridSearch& s, uint32_t table, double w, double h, double x0, double y0,
                    int depth) {
  // The top table is depth 0, so grids down to depth 32 are searched; any table already entered
  // fails, the top one at 80 included.
  if (depth > kGridMaxDepth || !s.tables.insert(table).second) return 0;
  // Because of the clamp, a rectangle wholly outside the grid still visits its nearest border
  // cells, whose points the rectangle test then rejects.
  const int32_t ix0 = CellIndex(s.rect[0], x0, w, s.nx);
  const int32_t iy0 = CellIndex(s.rect[1], y0, h, s.ny);
  const int32_t ix1 = CellIndex(s.rect[2], x0, w, s.nx);
  const int32_t iy1 = CellIndex(s.rect[3], y0, h, s.ny);
  // Rows that come out reversed, as a negative cell height can make them, leave nothing to read
  // here: success.
  if (iy0 > iy1) return 1;
  for (int32_t iy = iy0; iy <= iy1; ++iy) {
    for (int32_t ix = ix0; ix <= ix1; ++ix) {
      // Cells are stored row by row, so cell (ix, iy) is number iy·nx + ix, e.g. nx 4 puts (1, 2)
      // at 9; reckoned in 64 bits so a number past 32 bits fails instead of wrapping.
      const uint64_t number =
          static_cast<uint64_t>(iy) * static_cast<uint64_t>(s.nx) + static_cast<uint64_t>(ix);
      if (number > UINT32_MAX) return 0;
      GridCell cell;
      if (!s.index->ReadCell(table, static_cast<uint32_t>(number), &cell)) return 0;
      if (cell.kind == kGridCellDivided) {
        // The finer grid starts at this cell's corner and splits it into nx × ny cells: origin 0,
        // w 10, nx 4 and ix 2 give a grid from x 20 with cells 2.5 wide.
        if (!SearchGridCells(s, cell.finerTable, w / s.nx, h / s.ny, x0 + ix * w, y0 + iy * h,
                             depth + 1)) {
          return 0;
        }
      } else if (cell.pointCount != 0) {
        if (!WalkPoints(s, cell.firstPoint)) return 0;
      }
    }
  }
  return 1;
}

}  // namespace

FacilityGridIndex::FacilityGridIndex() = default;

FacilityGridIndex::~FacilityGridIndex() { Close(); }

// Close clears everything, the attached database too, so AttachDatabase must come after Open.
int FacilityGridIndex::Open(const char* path) {
  Close();
  // The path must fit path_ with its NUL: at most 511 bytes.
  if (!path || std::strlen(path) >= sizeof path_) return 0;
  if (!file_.OpenSharedImage(path)) return 0;
  // Set before the header read because ReadMagicHeader refuses a closed index.
  open_ = 1;
  unsigned char header[kGridHeaderSize];
  if (!ReadMagicHeader(header)) {
    Close();
    return 0;
  }
  // The path is kept only once the magic matched; the length check above bounds the copy.
  std::memcpy(path_, path, std::strlen(path) + 1);
  // Offsets 8, 12 and 16, the name record positions, are left for ReadFieldNames.
  nx_ = LoadLeValue<int32_t>(header + 20);
  ny_ = LoadLeValue<int32_t>(header + 24);
  further_ = U32(header + 28);
  cellWidth_ = LoadLeValue<double>(header + 32);
  cellHeight_ = LoadLeValue<double>(header + 40);
  area_.lowX = LoadLeValue<double>(header + 48);
  area_.lowY = LoadLeValue<double>(header + 56);
  area_.highX = LoadLeValue<double>(header + 64);
  area_.highY = LoadLeValue<double>(header + 72);
  return 1;
}

// Empties each name by its first byte and zeroes every value, the database pointer and both
// failure flags.
void FacilityGridIndex::Close() {
  file_.Close();
  open_ = 0;
  path_[0] = '\0';
  table_[0] = '\0';
  xField_[0] = '\0';
  yField_[0] = '\0';
  xType_ = 0;
  yType_ = 0;
  cellWidth_ = 0;
  cellHeight_ = 0;
  area_ = GridRect{};
  database_ = nullptr;
  nx_ = 0;
  ny_ = 0;
  further_ = 0;
  cellReadFailed_ = 0;
  pointReadFailed_ = 0;
}

int FacilityGridIndex::ReadHeader(unsigned char header[kGridHeaderSize]) {
  if (!ReadMagicHeader(header)) return 0;
  // A top grid whose cells have no size (zero, negative, infinite or not a
  // number) divides nothing: the file is damaged.
  const double width = LoadLeValue<double>(header + 32);
  const double height = LoadLeValue<double>(header + 40);
  return IsCellSize(width) && IsCellSize(height) ? 1 : 0;
}

int FacilityGridIndex::ReadMagicHeader(unsigned char header[kGridHeaderSize]) {
  if (!open_ || !header) return 0;
  // A file shorter than 80 bytes fails here, before the magic test.
  if (!file_.ReadAt(0, header, kGridHeaderSize)) return 0;
  return std::memcmp(header, kGridMagic, sizeof kGridMagic) == 0 ? 1 : 0;
}

int FacilityGridIndex::AttachDatabase(CTableDatabase* database) {
  database_ = database;
  return database ? 1 : 0;
}

// name must hold 81 bytes: the NUL is sought within the whole record, so up to 80 characters and
// the NUL are copied. A record with no NUL fails with name left empty, and position 0 counts as no
// record.
int FacilityGridIndex::ReadNameRecord(uint32_t position, char* name) {
  name[0] = '\0';
  unsigned char bytes[kGridNameRecordSize];
  if (position == 0 || !file_.ReadAt(position, bytes, kGridNameRecordSize)) {
    return 0;
  }
  const void* end = std::memchr(bytes, 0, kGridNameRecordSize);
  if (!end) return 0;
  const std::size_t length = static_cast<const unsigned char*>(end) - bytes;
  std::memcpy(name, bytes, length + 1);
  return 1;
}

int FacilityGridIndex::ReadFieldNames() {
  // Rereads the header with the cell size check, so a header with bad sizes never yields names.
  if (!open_ || !database_) return 0;
  unsigned char header[kGridHeaderSize];
  if (!ReadHeader(header)) return 0;
  char table[kGridNameMax + 1];
  char xField[kGridNameMax + 1];
  char yField[kGridNameMax + 1];
  if (!ReadNameRecord(U32(header + 8), table) || !ReadNameRecord(U32(header + 12), xField) ||
      !ReadNameRecord(U32(header + 16), yField)) {
    return 0;
  }
  int32_t xType = 0;
  int32_t yType = 0;
  // Only the type is asked for; the three other outputs are null.
  if (!database_->FindField(table, xField, &xType, nullptr, nullptr, nullptr) ||
      !database_->FindField(table, yField, &yType, nullptr, nullptr, nullptr)) {
    return 0;
  }
  // The members change only after all three names were read and both fields found; locals and
  // members have the same size.
  std::memcpy(table_, table, sizeof table_);
  std::memcpy(xField_, xField, sizeof xField_);
  std::memcpy(yField_, yField, sizeof yField_);
  xType_ = xType;
  yType_ = yType;
  return 1;
}

int FacilityGridIndex::GetFieldNames(char* table, char* xField, char* yField) {
  // The names are read once and then served from the members; on failure the callers' buffers are
  // untouched.
  if ((table_[0] == '\0' || xField_[0] == '\0' || yField_[0] == '\0') && !ReadFieldNames()) {
    return 0;
  }
  if (table) std::memcpy(table, table_, std::strlen(table_) + 1);
  if (xField) std::memcpy(xField, xField_, std::strlen(xField_) + 1);
  if (yField) std::memcpy(yField, yField_, std::strlen(yField_) + 1);
  return 1;
}

int FacilityGridIndex::ReadCoordinate(uint32_t recordId, const char* field, int32_t type,
                                      double* value) {
  // Called only from ReadPointCoordinates, which has tested database_; reads from table_ with the
  // names and types ReadFieldNames kept.
  CTableDatabase& db = *database_;
  switch (type) {
    case kTdbUchar:
      return ReadAsDouble(db, &CTableDatabase::GetUchar, recordId, table_, field, value);
    case kTdbChar:
      return ReadAsDouble(db, &CTableDatabase::GetChar, recordId, table_, field, value);
    case kTdbWord:
      return ReadAsDouble(db, &CTableDatabase::GetWord, recordId, table_, field, value);
    case kTdbShort:
      return ReadAsDouble(db, &CTableDatabase::GetShort, recordId, table_, field, value);
    case kTdbDword:
      return ReadAsDouble(db, &CTableDatabase::GetDword, recordId, table_, field, value);
    case kTdbInt:
      return ReadAsDouble(db, &CTableDatabase::GetInt, recordId, table_, field, value);
    case kTdbDouble:
      return db.GetDouble(recordId, table_, field, value);
    default:
      return 0;
  }
}

int FacilityGridIndex::ReadPointCoordinates(uint32_t recordId, double* x, double* y) {
  if (!database_ || !x || !y) return 0;
  if (ReadCoordinate(recordId, xField_, xType_, x) && ReadCoordinate(recordId, yField_, yType_, y))
    return 1;
  // The first coordinate's failure skips the second read.
  pointReadFailed_ = 1;
  return 0;
}

int FacilityGridIndex::ReadCell(uint32_t tablePosition, uint32_t cellNumber, GridCell* cell) {
  // Example: cell 5 of the top table at 80 lies at 80 + 5 × 20 = 180; a position past 32 bits
  // fails without setting the flag.
  const uint64_t position = uint64_t{tablePosition} + uint64_t{cellNumber} * kGridCellSize;
  unsigned char bytes[kGridCellSize];
  if (!open_ || !cell || position > UINT32_MAX) return 0;
  if (!file_.ReadAt(static_cast<uint32_t>(position), bytes, kGridCellSize)) {
    cellReadFailed_ = 1;
    return 0;
  }
  cell->firstPoint = U32(bytes);
  cell->unused = U32(bytes + 4);
  cell->pointCount = U32(bytes + 8);
  cell->finerTable = U32(bytes + 12);
  cell->kind = U32(bytes + 16);
  return 1;
}

int FacilityGridIndex::ReadPointRecord(uint32_t position, GridPoint* point) {
  unsigned char bytes[kGridPointSize];
  if (!open_ || !point) return 0;
  if (!file_.ReadAt(position, bytes, kGridPointSize)) {
    // A point record's failed read sets the same flag as a cell's.
    cellReadFailed_ = 1;
    return 0;
  }
  point->unused0 = U32(bytes);
  point->next = U32(bytes + 4);
  point->recordId = U32(bytes + 8);
  point->unused12 = U32(bytes + 12);
  return 1;
}

int FindFacilitiesInRange(FacilityGridIndex* index, double centreX, double centreY,
                          double halfWidth, double halfHeight, CRecordList* list, int32_t nx,
                          int32_t ny, double cellWidth, double cellHeight, double originX,
                          double originY) {
  // The grid's shape, cell sizes and origin come from the caller, not from the header values kept
  // by Open.
  if (!index || !list || nx < 1 || ny < 1) return 0;
  GridSearch s{
      index, {centreX - halfWidth, centreY - halfHeight, centreX + halfWidth, centreY + halfHeight},
      list,  nx,
      ny,    {},
      {}};
  // A reversed (or undefined) rectangle holds no point: no cell is read.
  if (!(s.rect[0] <= s.rect[2]) || !(s.rect[1] <= s.rect[3])) return 1;
  // The walk starts at depth 0 with the top cell table, which follows the 80-byte header.
  return SearchGridCells(s, kGridHeaderSize, cellWidth, cellHeight, originX, originY, 0);
}
