/*
 * Renders waves as text from the element type table and the wave's dimensions. Each element's
 * storage position is turned back into its indices, and its value is shown by the table row of its
 * type. Waves of fewer than two dimensions are written as a list, the others as a table whose
 * cells are all built first so that column widths are known before output. Waves of an unknown
 * type give the header line alone.
 */
#include "wave_text.h"

#include <algorithm>
#include <vector>

#include "text_util.h"

namespace zephost {

namespace {

// part picks the real (0) or imaginary (1) half of a complex element and is ignored for text.
std::string ElementText(Wave& w, int64_t element, int part) {
  if (w.IsText()) return "\"" + EscapeBytes(w.texts[static_cast<size_t>(element)], true) + "\"";
  const WaveType* row = FindWaveType(w.Type());
  if (row == nullptr) return "?";
  int perPoint = IsComplexType(w.Type()) ? 2 : 1;
  return row->show(w.Data() + (element * perPoint + part) * row->bytes);
}

std::string PointText(Wave& w, int64_t element) {
  std::string value = ElementText(w, element, 0);
  if (IsComplexType(w.Type())) value += ", " + ElementText(w, element, 1);
  return value;
}

// "[i0,i1,...]" of an element, from dimension `first` on; a leading "," when first is 1.
std::string IndexText(const Wave& w, int64_t element, int first) {
  std::string index = first == 0 ? "[" : "[,";
  for (int d = 0; d < w.DimensionCount(); ++d) {
    int64_t size = w.Dims()[static_cast<size_t>(d)];
    if (d >= first) index += (d > first ? "," : "") + std::to_string(element % size);
    // Undoes the storage order one dimension at a time, also for dimensions that are not shown: in
    // a 3x4 wave element 5 gives 5 % 3 = 2, then 5 / 3 = 1, so "[2,1]". size is not zero here
    // because DimensionCount stops at the first zero.
    element /= size;
  }
  return index + "]";
}

bool HasElements(const Wave& w) { return w.IsText() || IsKnownNumericType(w.Type()); }

std::string Header(const Wave& w) {
  return "wave " + w.Path() + " type " + TypeName(w.Type()) + " dims " + ShapeText(w) + "\n";
}

std::string Padded(const std::string& text, size_t width, bool right) {
  // The comparison keeps the unsigned subtraction from wrapping when the text is wider than the
  // column.
  std::string pad(width > text.size() ? width - text.size() : 0, ' ');
  return right ? pad + text : text + pad;
}

}  // namespace

std::string ShapeText(const Wave& w) {
  int n = w.DimensionCount();
  if (n == 0) return "0";
  std::string out;
  for (int d = 0; d < n; ++d) {
    if (d) out += "x";
    out += std::to_string(w.Dims()[static_cast<size_t>(d)]);
  }
  return out;
}

std::string DescribeWave(Wave& wave) {
  std::string out = Header(wave);
  if (!HasElements(wave)) return out;
  for (int64_t e = 0; e < wave.Points(); ++e)
    out += "  " + IndexText(wave, e, 0) + " " + PointText(wave, e) + "\n";
  return out;
}

std::string WaveTable(Wave& wave) {
  if (wave.DimensionCount() < 2) return DescribeWave(wave);
  std::string out = Header(wave);
  if (!HasElements(wave)) return out;
  // rows cannot be zero, since a wave with two dimensions has a nonzero first one. A 3x2x2 wave
  // has 12 / 3 = 4 columns.
  const int64_t rows = wave.Dims()[0], columns = wave.Points() / rows;
  // cells[0] is the header row; column 0 holds the row labels.
  std::vector<std::vector<std::string>> cells(static_cast<size_t>(rows) + 1);
  cells[0].push_back("");
  // A column is named after its first element: for 3x2x2, column 3 starts at element 9 and is
  // headed "[,1,1]".
  for (int64_t c = 0; c < columns; ++c) cells[0].push_back(IndexText(wave, c * rows, 1));
  for (int64_t r = 0; r < rows; ++r) {
    auto& line = cells[static_cast<size_t>(r) + 1];
    line.push_back("[" + std::to_string(r) + "]");
    for (int64_t c = 0; c < columns; ++c) line.push_back(PointText(wave, r + c * rows));
  }
  // Sized from the header row, which works because each row has the same number of cells, columns
  // + 1.
  std::vector<size_t> widths(cells[0].size(), 0);
  for (const auto& line : cells)
    for (size_t k = 0; k < line.size(); ++k) widths[k] = std::max(widths[k], line[k].size());
  // Numbers line up on their last digit, texts on their opening quote.
  const bool right = !wave.IsText();
  for (const auto& line : cells) {
    std::string text;
    for (size_t k = 0; k < line.size(); ++k)
      text += "  " + Padded(line[k], widths[k], k > 0 && right);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

}  // namespace zephost
