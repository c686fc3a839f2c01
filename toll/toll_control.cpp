/*
 * Computes the fees of one trip, given as a list of input points, from an opened fee table and
 * facility file. calc resets its state, then checkPairs reads each point's facility record and
 * rejects impossible neighbours, buildSections turns the points into sections by their kind bits,
 * computeFees prices each complete section from its fee list and discount rules, and linkFees
 * re-prices sections reached over table links before the totals are summed. open must succeed
 * before calc, because the headers it reads are needed for any lookup. After calc, takeSection
 * hands the sections out one by one, marking each as taken.
 */
#include "toll/toll_control.h"

#include "toll/toll_calendar.h"

namespace {

// Copies only the facility number, time, weekday and holiday flag of a half into the form that
// ruleApplies reads.
TollPassage Passage(const TollSectionHalf& h) {
  TollPassage p;
  p.facility = h.facil.number;
  p.time = h.time;
  p.dayOfWeek = h.dayOfWeek;
  p.holiday = h.holiday;
  return p;
}

// Only the day word and the window bounds of a rule are passed on to ruleApplies.
TimeWindowRule Window(const TollDiscountRule& r) {
  TimeWindowRule w;
  w.dayWord = r.dayWord;
  w.windowStart = r.windowStart;
  w.windowEnd = r.windowEnd;
  return w;
}

// The date part of a packed time.
uint32_t DateOf(uint32_t packed) { return packed >> 12; }

// Minutes from a to b, both packed.
int64_t MinutesBetween(uint32_t a, uint32_t b) {
  // Minute of day from the packed time: the low 6 bits are the minute and the next 5 bits are the
  // hour, so hour 11 and minute 15 give 675.
  const auto minuteOfDay = [](uint32_t t) {
    return static_cast<int64_t>(((t >> 6) & 0x1F) * 60 + (t & 0x3F));
  };
  // Whole days count 1440 minutes each. For example, 23:50 to 00:10 with daysBetween 1 gives 1440
  // + 10 - 1430 = 20.
  return static_cast<int64_t>(daysBetween(a, b)) * 1440 + minuteOfDay(b) - minuteOfDay(a);
}

// Rule keys whose discounts are not for vehicle classes other than 0, 1 and 3.
bool SkippedForClass(int group, int item) {
  // For example, group 1 with item 8 gives 0x108, which is listed.
  const int key = group * 256 + item;
  return key == 0x108 || key == 0x109 || key == 0x208 || key == 0x209 || key == 0x1007;
}

}  // namespace

// Rounds half up to a multiple of unit; unit 0 means 10 and unit 1 leaves the amount as it is.
// With unit 10, 1234 gives 1230 and 1235 gives 1240. A negative amount has a remainder of 0 or
// below, so it is only cut toward zero: -1236 gives -1230.
int32_t roundFee(int32_t amount, int32_t unit) {
  if (unit == 0) unit = 10;
  if (unit == 1) return amount;
  const int32_t r = amount % unit;
  if (r < unit / 2) return amount - r;
  return amount - r + unit;
}

// The rate is in thousandths, and the 64-bit product cannot overflow. For example, 1500 at rate
// 300 gives 1500 x 700 / 1000 = 1050, which roundFee then rounds.
int32_t applyDiscountRate(int32_t amount, int32_t rate, int32_t unit) {
  // The exact value amount x (1000 - rate) / 1000, rounded down.
  const int64_t product = static_cast<int64_t>(amount) * (1000 - static_cast<int64_t>(rate));
  int64_t q = product / 1000;
  // Division truncates toward zero, so a negative inexact quotient is moved down one to floor it:
  // -1500 / 1000 gives -1 and then -2.
  if (product % 1000 != 0 && product < 0) --q;
  return roundFee(static_cast<int32_t>(q), unit);
}

// Both files close when the calculator goes out of scope, whether or not open or calc succeeded.
TollControl::~TollControl() {
  table_.close();
  facil_.close();
}

// A file that cannot be opened is reported before any check. Every later code goes through
// readCode, so a failed read outranks the check or header code it caused.
int TollControl::open(const char* tollPath, const char* facilPath, bool check) {
  if (!table_.open(tollPath)) return kTollNoTable;
  if (!facil_.open(facilPath)) return kTollNoFacil;
  if (check) {
    const int c = CheckTollData(table_, facil_);
    if (c != 0) return readCode(c);
  }
  const int h = table_.readHeader();
  if (h != 0) return readCode(h);
  if (!facil_.readHeader()) return readCode(kTollNoFacility);
  return kTollOk;
}

// A table read failure wins over a facility read failure, and both win over the code passed in.
int TollControl::readCode(int code) const {
  if (table_.readFailed()) return kTollNoTable;
  if (facil_.readFailed()) return kTollNoFacil;
  return code;
}

int TollControl::facility(int number, TollFacilRecord* out) {
  return facil_.readFacility(number, out);
}

int TollControl::facilityCoordinates(int number, int32_t* first, int32_t* second) {
  return facil_.readCoordinates(number, first, second);
}

bool TollControl::discountName(int table, int first, int second, std::string* name) {
  return table_.discountName(table, first, second, name);
}

// Returns the first section not yet taken whose entrance or exit has this code and facility, and
// marks it so that a repeated call finds the next one. Facility 0, a half without a point, never
// matches. Returns null when nothing is left.
TollSection* TollControl::takeSection(int facility, int code) {
  for (TollSection& s : sections_) {
    if (s.taken) continue;
    if ((s.entrance.code == code && s.entrance.facil.number == facility &&
         s.entrance.facil.number != 0) ||
        (s.exit.code == code && s.exit.facil.number == facility && s.exit.facil.number != 0)) {
      s.taken = 1;
      return &s;
    }
  }
  return nullptr;
}

// At most one section is open at a time, because the builders append an open section only when
// openSection finds none.
TollSection* TollControl::openSection() {
  for (TollSection& s : sections_)
    if (s.state == kSectionOpen) return &s;
  return nullptr;
}

bool TollControl::kind4Link(int from, int to) const { return !table_.linksOf(from, to, 4).empty(); }

// Reads the time fields from input item i, so it needs the input_ that calc sets.
TollSectionHalf TollControl::half(std::size_t item, const TollFacilRecord& facil, int code) const {
  const TollInputParam::Item& in = input_->items.v[item];
  TollSectionHalf h;
  h.facil = facil;
  h.time = in.time;
  h.dayOfWeek = in.dayOfWeek;
  h.holiday = in.holiday;
  h.code = code;
  return h;
}

int TollControl::calc(const TollInputParam& input) {
  // Only the address is kept; the input must stay alive while calc runs. Sections and points from
  // the previous calc are discarded below.
  input_ = &input;
  sections_.clear();
  points_.clear();
  code_ = 0;
  total1_ = total2_ = total3_ = 0;
  // The class column selects the fee from every list row that feeValue reads.
  column_ = table_.classColumn(input.vehicleClass);
  int c = checkPairs();
  if (c == 0) c = buildSections();
  for (std::size_t i = 0; c == 0 && i < sections_.size(); ++i) {
    // A code-4 entrance is a link point without an exit, so its section is never priced here.
    if (sections_[i].state == kSectionComplete && sections_[i].entrance.code != 4)
      c = computeFees(sections_[i], i);
  }
  if (c == 0) c = linkFees();
  // Checked after every step, so a failed read reports the file instead of a missing list or rule.
  c = readCode(c);
  if (c != 0) return c;
  for (const TollSection& s : sections_) {
    total1_ += s.fee1;
    total2_ += s.fee2;
    total3_ += s.fee3;
  }
  return kTollOk;
}

// Reads the facility of every point and checks each pair of consecutive
// points as soon as both are read, so that an impossible pair is reported
// before a later point that cannot be read.
int TollControl::checkPairs() {
  const std::vector<TollInputParam::Item>& items = input_->items.v;
  for (std::size_t i = 0; i < items.size(); ++i) {
    TollFacilRecord r;
    if (facil_.readFacility(items[i].facility, &r) != 0) return kTollNoFacility;
    points_.push_back(r);
    if (i == 0) continue;
    const TollFacilRecord& a = points_[i - 1];
    const int f = a.kind;
    const int g = points_[i].kind;
    // The two points are in the same area when bit 0x20 is set on both or on neither.
    const bool sameArea = ((f ^ g) & 0x20) == 0;
    // Two 0x02 points in one area pass only when the first point touches some kind-4 link. The
    // second point is not checked as the link's other end.
    if ((f & 0x02) && (g & 0x02) && sameArea) {
      bool linked = false;
      for (const TollLink& l : table_.linksTouching(a.number)) linked = linked || l.kind == 4;
      if (!linked) return kTollBadSequence;
      continue;
    }
    // Rejected pairs are two 0x01 points in one area, an 0x02 point followed by an 0x04 point
    // without 0x01, and an 0x04 point without 0x02 followed by an 0x01 point.
    if (((f & 0x01) && (g & 0x01) && sameArea) || ((f & 0x02) && (g & 0x04) && !(g & 0x01)) ||
        ((f & 0x04) && !(f & 0x02) && (g & 0x01)))
      return kTollBadSequence;
  }
  return 0;
}

// The section builders for point i; false ends the calculation.
// B3 (code 3, complete) and B2 (code 2, open): inside an open section only a
// kind-4 link from its entrance lets the point pass.
bool TollControl::passOrAppend(std::size_t i, int code, int32_t state) {
  // While a section is open, the point adds nothing: it passes only over a kind-4 link from the
  // open entrance, and false ends the calculation.
  const TollFacilRecord& point = points_[i];
  if (TollSection* open = openSection())
    return kind4Link(open->entrance.facil.number, point.number);
  TollSection s;
  s.entrance = half(i, point, code);
  s.state = state;
  sections_.push_back(s);
  return true;
}

bool TollControl::appendEntranceOnly(std::size_t i) {  // B6
  TollSection s;
  s.entrance = half(i, points_[i], 6);
  s.state = kSectionEntranceOnly;
  sections_.push_back(s);
  return true;
}

bool TollControl::closeSection(std::size_t i, int code) {  // B1 (code 1), B5 (code 5)
  const TollFacilRecord& point = points_[i];
  if (TollSection* open = openSection()) {
    open->exit = half(i, point, code);
    // Only a code-5 exit, or an entrance opened with code 2, completes the section; any other
    // close drops it. A close with nothing open still succeeds and leaves an exit-only dropped
    // section, which takeSection can still hand out.
    open->state = (code == 5 || open->entrance.code == 2) ? kSectionComplete : kSectionDropped;
    return true;
  }
  TollSection s;
  s.exit = half(i, point, code);
  s.state = kSectionDropped;
  sections_.push_back(s);
  return true;
}

bool TollControl::passLinkPoint(std::size_t i) {  // B4
  const TollFacilRecord& point = points_[i];
  bool junction = false;
  // The point is a junction when any link touching it has kind 100.
  for (const TollLink& l : table_.linksTouching(point.number)) junction = junction || l.kind == 100;
  if (!junction) {
    TollSection s;
    s.entrance = half(i, point, 4);
    s.state = kSectionComplete;
    sections_.push_back(s);
  } else if (TollSection* open = openSection()) {
    open->passed.push_back(point.number);
  } else {
    TollSection s;
    s.state = kSectionOpen;
    s.passed.push_back(point.number);
    sections_.push_back(s);
  }
  return true;
}

// The builders that point i's kind calls for, in order.
bool TollControl::buildSection(std::size_t i) {
  // The first matching branch decides, and its builders run left to right until one fails. For
  // example, kind 0x06 without 0x20 adds a complete code-3 section and then an open code-2
  // section.
  const TollFacilRecord& point = points_[i];
  const int k = point.kind;
  auto single = [&]() { return passOrAppend(i, 3, kSectionComplete); };
  auto opening = [&]() { return passOrAppend(i, 2, kSectionOpen); };
  if ((k & 0x20) && (k & 0x04) && (k & 0x02)) return single() && opening() && appendEntranceOnly(i);
  if ((k & 0x20) && (k & 0x04) && (k & 0x01)) {
    // The code-5 close consumes the open section, so the code-1 close that follows normally
    // appends an exit-only dropped section. It is skipped when the previous point is an 0x11 point
    // with a kind-6 link to this one.
    bool ok = closeSection(i, 5);
    const TollFacilRecord* prev = i > 0 ? &points_[i - 1] : nullptr;
    const bool skipClose1 = prev && (prev->kind & 0x01) && (prev->kind & 0x10) &&
                            !table_.linksOf(prev->number, point.number, 6).empty();
    if (ok && !skipClose1) ok = closeSection(i, 1);
    return ok && single();
  }
  if ((k & 0x20) && (k & 0x02) && !(k & 0x04)) return appendEntranceOnly(i);
  if ((k & 0x20) && (k & 0x01) && !(k & 0x04) && !(k & 0x02)) return closeSection(i, 5);
  if ((k & 0x04) && (k & 0x02)) return single() && opening();
  if ((k & 0x04) && (k & 0x01)) return closeSection(i, 1) && single();
  if (k & 0x02) return opening();
  if (k & 0x01) return closeSection(i, 1);
  // A point without 0x01, 0x02 or 0x04 is accepted only with 0x08. Any other point fails the
  // sequence.
  if (!(k & 0x04)) return (k & 0x08) ? passLinkPoint(i) : false;
  return single();
}

int TollControl::buildSections() {
  for (std::size_t i = 0; i < points_.size(); ++i)
    if (!buildSection(i)) return kTollBadSequence;
  // Sections still open or entrance-only after the last point are dropped, so only complete and
  // dropped sections remain.
  for (TollSection& s : sections_)
    if (s.state != kSectionComplete && s.state != kSectionDropped) s.state = kSectionDropped;
  return 0;
}

int TollControl::computeFees(TollSection& section, std::size_t index) {
  const TollSectionHalf& in = section.entrance;
  uint32_t offset = 0, words = 0;
  // A code-3 section is priced from its facility's own list. Any other section uses the group list
  // of both halves, or failing that, when both halves share valueB, the list of the first kind-5
  // link between them.
  if (in.code == 3) {
    if (!table_.facilityFeeList(in.facil.valueC, &offset, &words)) return kTollNoFeeList;
  } else if (!table_.groupFeeList(in.facil.valueD, in.facil.valueB, section.exit.facil.valueB,
                                  &offset, &words)) {
    if (in.facil.valueB != section.exit.facil.valueB) return kTollNoFeeList;
    const std::vector<TollLink> uturn =
        table_.linksOf(in.facil.number, section.exit.facil.number, 5);
    if (uturn.empty()) return kTollNoFeeList;
    offset = uturn.front().listOffset;
    words = uturn.front().listWords;
  }
  TollTable::FeeDataList list;
  if (!table_.readFeeList(offset, words, &list)) return kTollNoFeeList;

  // The section is free when its code-3 entrance facility has bit 0x40 and option1 is 0.
  const bool free = in.code == 3 && (in.facil.kind & 0x40) && input_->option1 == 0;
  if (free) {
    section.fee1 = section.fee2 = section.fee3 = 0;
  } else {
    int32_t base = 0;
    if (TollTable::feeValue(list, 1, column_, &base) != 0) return kTollNoFeeList;
    section.fee3 = base;
    // fee3 keeps a negative base, while fee1 and fee2 are raised to 0.
    section.fee1 = section.fee2 = base < 0 ? 0 : base;
    // A free section runs no discount rules: an exclusive rule would
    // otherwise charge for it.
    const int c = discountLoop(section, index, list, section.entrance, &section.exit, nullptr);
    if (c != 0) return c;
  }

  // The half-fee rule.
  const int vehicleClass = input_->vehicleClass;
  // For example, with fee2 1000 and fee3 600, half is 500 and fee3 becomes 500, rounded with the
  // unit of group rule 1 or with 10. If fee3 is already 500, only the mark is set; if fee3 is
  // below 500, nothing changes.
  if ((vehicleClass == 1 || vehicleClass == 3) && input_->option2 == 1) {
    const int32_t half = section.fee2 / 2;
    if (half == section.fee3) {
      section.discount3 = kHalfFee;
    } else if (half < section.fee3) {
      section.discount3 = kHalfFee;
      TollDiscountRule rule;
      section.fee3 = table_.findRule(list.group(), 1, &rule) ? roundFee(half, rule.roundingUnit)
                                                             : roundFee(half, 0);
    }
  }
  return 0;
}

bool TollControl::repeatExcluded(const TollDiscountRule& rule, std::size_t index,
                                 const TollSectionHalf& entry, const TollSectionHalf* exit) {
  // A section holds the rule when its third fee came from it, whatever
  // identifier a later step (the half-fee rule) left on the section.
  const auto holds = [&](const TollSection& s) {
    return s.group3 == rule.first && s.item3 == rule.second;
  };
  // A trip continued over a link from the previous section's entrance is
  // the same trip: it keeps the discount, whatever held it earlier.
  if (index > 0) {
    const TollSection& previous = sections_[index - 1];
    if (holds(previous) &&
        !table_.linksOf(previous.entrance.facil.number, entry.facil.number).empty())
      return false;
  }
  const TimeWindowRule window = Window(rule);
  const TollPassage none;
  // The date a rule counts for: the entrance's when the rule applies to
  // that passage alone, else the exit's.
  auto dateFor = [&](const TollSectionHalf& in, const TollSectionHalf* out) {
    // The entrance date counts when the rule's window holds for the entrance alone, or when there
    // is no exit.
    if (ruleApplies(window, Passage(in), none) || !out) return DateOf(in.time);
    return DateOf(out->time);
  };
  const uint32_t today = dateFor(entry, exit);
  // The rule is excluded when any earlier section took its third fee from the same rule on the
  // same counted date.
  for (std::size_t k = 0; k < index; ++k) {
    const TollSection& other = sections_[k];
    if (holds(other) && dateFor(other.entrance, &other.exit) == today) return true;
  }
  return false;
}

// Runs the discount rules of a list's items for one section (link == null)
// or for one link evaluated into target.
int TollControl::discountLoop(TollSection& target, std::size_t index,
                              const TollTable::FeeDataList& list, const TollSectionHalf& entry,
                              const TollSectionHalf* exit, const TollLink* link) {
  const int vehicleClass = input_->vehicleClass;
  const bool classWithAll = vehicleClass == 0 || vehicleClass == 1 || vehicleClass == 3;
  // Once a rule with day bit 0x08 is taken, the loop turns exclusive: rules without 0x08 are
  // skipped from then on. A rule with 0x08 replaces the fee only if it is cheaper, while the first
  // such rule is taken even when dearer; for example, fee3 800 becomes 900.
  bool exclusive = false;
  for (uint8_t item : list.items) {
    if (!link && !classWithAll && SkippedForClass(list.group(), item)) continue;
    TollDiscountRule rule;
    if (!table_.findRule(list.group(), item, &rule)) return kTollNoDiscount;
    const bool always = (rule.dayWord & 0x08) != 0;
    if (!always && exclusive) continue;
    // For a section, a rule with day bit 0x04 needs option1. The same bit also keeps the rule from
    // lowering fee2 below.
    if (!link && (rule.dayWord & 0x04) && input_->option1 == 0) continue;
    const TollPassage none;
    const bool applies =
        link ? ruleApplies(Window(rule), Passage(*exit), none)
             : ruleApplies(Window(rule), Passage(entry), exit ? Passage(*exit) : none);
    if (!applies) continue;
    // A rule with day bit 0x80 may repeat on the same day.
    if (!(rule.dayWord & 0x80) && repeatExcluded(rule, index, entry, exit)) continue;
    int32_t value = 0;
    const int got = rule.q != 255 ? TollTable::feeValue(list, rule.q, column_, &value)
                                  : TollTable::feeValue(list, -1, column_, &value);
    if (got != 0) return kTollNoDiscount;
    // A q of 255 reads row -1 and always applies the rate; a list with flag bit 0 applies it to
    // every row.
    if ((list.flags & 1) || rule.q == 255)
      value = applyDiscountRate(value, rule.rate, rule.roundingUnit);
    const bool take =
        always ? (!exclusive || value < target.fee3) : (!exclusive && value < target.fee3);
    if (!take) continue;
    target.fee3 = value;
    if (link) {
      const int32_t id = kLinkFee + link->kind * 256 + link->byte2;
      target.discount3 = id;
      target.group3 = link->kind;
      target.item3 = link->byte2;
      // A link with time bit 0x8000 changes only the third fee.
      if (!(link->timeWord & 0x8000) && value < target.fee2) {
        target.fee2 = value;
        target.discount2 = id;
      }
    } else {
      target.discount3 = kThirdFeeRule + rule.key();
      target.group3 = rule.first;
      target.item3 = rule.second;
      if (!(rule.dayWord & 0x04) && value < target.fee2) {
        target.fee2 = value;
        target.discount2 = kSecondFeeRule + rule.key();
      }
    }
    if (always) exclusive = true;
  }
  return 0;
}

int TollControl::evaluateLinks(const std::vector<TollLink>& links, const TollSectionHalf& entry,
                               const TollSectionHalf& exit, TollSection& target,
                               std::size_t index) {
  for (const TollLink& link : links) {
    // Links of kinds 110 to 150 are never evaluated, and 0x8000 links only when option1 is set.
    if (link.kind >= 110 && link.kind <= 150) continue;
    if ((link.timeWord & 0x8000) && input_->option1 == 0) continue;
    const int minutes = link.timeWord & 0x3FFF;
    // The low 14 bits limit the trip time in minutes, and 0 means no limit. With a limit of 30, a
    // trip from 10:00 to 10:45 gives 45 minutes and the link is skipped.
    if (minutes != 0 && MinutesBetween(entry.time, exit.time) > minutes) continue;
    // Passing links and junctions carry no fee list: nothing to add.
    if (link.listWords == 0) continue;
    TollTable::FeeDataList list;
    if (!table_.readFeeList(link.listOffset, link.listWords, &list)) return kTollNoFeeList;
    const int32_t id = kLinkFee + link.kind * 256 + link.byte2;
    // Row 1 sets the fee outright, replacing even a cheaper one, before the rules of the same list
    // run on it.
    if (list.hasRow(1)) {
      int32_t value = 0;
      if (TollTable::feeValue(list, 1, column_, &value) != 0) return kTollNoDiscount;
      target.fee3 = value;
      target.discount3 = id;
      if (!(link.timeWord & 0x8000)) {
        target.fee2 = value;
        target.discount2 = id;
      }
    }
    const int c = discountLoop(target, index, list, entry, &exit, &link);
    if (c != 0) return c;
  }
  return 0;
}

int TollControl::linkFees() {
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const TollSectionHalf& in = sections_[s].entrance;
    // Only a section with an entrance whose facility has kind2 bit 0x01 starts links.
    if (in.facil.number == 0 || !(in.facil.kind2 & 0x01)) continue;
    const int from = in.facil.number;
    const std::vector<TollLink> own = table_.linksOf(from, sections_[s].exit.facil.number);
    if (!own.empty()) {
      const TollSectionHalf exit = sections_[s].exit;
      const int c = evaluateLinks(own, in, exit, sections_[s], s);
      if (c != 0) return c;
    }
    // Only the first later section reached by a link counts, and a link to its entrance is tried
    // before a link to its exit.
    for (std::size_t t = s + 1; t < sections_.size(); ++t) {
      const TollSectionHalf entry = sections_[s].entrance;
      const std::vector<TollLink> toEntrance =
          table_.linksOf(from, sections_[t].entrance.facil.number);
      if (!toEntrance.empty()) {
        const TollSectionHalf other = sections_[t].entrance;
        const int c = evaluateLinks(toEntrance, entry, other, sections_[t], t);
        if (c != 0) return c;
        break;
      }
      const std::vector<TollLink> toExit = table_.linksOf(from, sections_[t].exit.facil.number);
      if (!toExit.empty()) {
        const TollSectionHalf other = sections_[t].exit;
        const int c = evaluateLinks(toExit, entry, other, sections_[t], t);
        if (c != 0) return c;
        break;
      }
    }
  }
  return 0;
}
