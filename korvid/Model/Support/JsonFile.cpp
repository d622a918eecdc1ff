/*
 * Reads and writes JSON with nlohmann::json. Before any full parse, a SAX pass refuses nesting
 * deeper than maxDepth and, for files to be edited, any number whose written form would differ.
 * parse and parseForEditing run check first and only then the full parser. read goes through
 * AtomicFile::read and then parse, and write creates the folder and hands pretty output to
 * AtomicFile::write. Decimal normalises number texts so that a number's source text can be
 * compared with what dump() would emit.
 */
#include "korvid/Model/Support/JsonFile.h"

#include <cmath>
#include <cstdint>

namespace korvid {

namespace {

// The digits of a decimal number without leading or trailing zeros, and the
// power of ten of the first one: "0.0120" and "1.2e-2" both give ("12", -2).
struct Decimal {
    std::string digits;
    long long exponent = 0;
    bool negative = false;
    // Equality compares sign, significant digits and scale, so "1.50" equals "1.5" but "1.5" does
    // not equal "15".
    bool operator==(const Decimal&) const = default;
};

std::optional<Decimal> decimal(std::string_view text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    long long pointAt = -1;
    long long count = 0;
    long long firstNonZero = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            pointAt = count;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros, including those after the point, are counted but not kept. For
            // "0.0120" the loop ends with count 5, firstNonZero 2, pointAt 1 and digits "120".
            if (c != '0' && firstNonZero < 0) firstNonZero = count;
            if (firstNonZero >= 0) d.digits += c;
            ++count;
        } else {
            // Stops at the first other character. Only an exponent marker may follow; anything
            // else is rejected at the end check.
            break;
        }
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent) exponent = -exponent;
    }
    // Text left over after the exponent gives nothing, so the checker treats the number as
    // changed.
    if (i != text.size()) return std::nullopt;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // Every spelling of zero ("0", "-0.00", "0e5") gives the default Decimal, so they all compare
    // equal.
    if (d.digits.empty()) return Decimal{}; // zero, whatever its sign
    if (pointAt < 0) pointAt = count;
    // "0.0120" gives 1 - 2 - 1 = -2. "120" has no point, so pointAt becomes 3 and the exponent 3 -
    // 0 - 1 = 2 with digits "12".
    d.exponent = pointAt - firstNonZero - 1 + exponent;
    return d;
}

// A SAX pass that bounds the nesting and, when asked, checks that every
// number survives being written again.  Stops at the first problem.
class Checker : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Checker(bool exactNumbers) : exactNumbers_(exactNumbers) {}
    std::optional<std::string> problem;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    // An integer too large for 64 bits reaches the SAX handler as a float, so checking floats
    // alone also catches a 30-digit integer.
    bool number_float(number_float_t value, const string_t& text) override {
        if (!exactNumbers_) return true;
        // What the writer would put in its place.
        const std::string written = nlohmann::json(value).dump();
        auto before = decimal(text);
        auto after = decimal(written);
        // dump() writes the shortest text that reads back to the same double. So
        // 0.1000000000000000001 becomes "0.1", and its digits differ, so it is refused. Non-finite
        // values are always refused.
        if (std::isfinite(value) && before && after && *before == *after) return true;
        // The source text is cut to 64 characters so a long number cannot inflate the message.
        problem = "the number " + text.substr(0, 64) + " would be written as " + written;
        return false;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        // 406: a number beyond what a double holds ("1e400").
        if (error.id == 406)
            problem = "the number " + token.substr(0, 64) + " is out of range";
        else
            problem = "not JSON (error at byte " + std::to_string(position) + ")";
        // Returning false stops sax_parse. problem is set on every refusal, so check reports it
        // instead of the generic text.
        return false;
    }

private:
    bool enter() {
        // depth_ counts open arrays and objects, so with maxDepth 256 the 257th nested level is
        // refused.
        if (++depth_ <= JsonFile::maxDepth) return true;
        problem = "nested deeper than " + std::to_string(JsonFile::maxDepth) + " levels";
        return false;
    }
    bool leave() {
        --depth_;
        return true;
    }

    bool exactNumbers_;
    int depth_ = 0;
};

// Returns the checker's problem, or "not JSON" when parsing stopped without one, or nothing on
// success. The final true requires the input to end after the value.
std::optional<std::string> check(std::string_view text, bool exactNumbers) {
    Checker checker(exactNumbers);
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &checker,
                                              nlohmann::json::input_format_t::json, true);
    if (checker.problem) return checker.problem;
    if (!ok) return std::string("not JSON");
    return std::nullopt;
}

} // namespace

std::string JsonFile::pretty(const nlohmann::json& value) {
    // nlohmann::json keeps object members in a std::map, so keys come out
    // sorted.
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string JsonFile::pretty(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::optional<nlohmann::json> JsonFile::parse(std::string_view text) {
    // The bound is checked first: the parser itself would build any depth,
    // and the value's copies and writers recurse.
    if (check(text, false)) return std::nullopt;
    // The second pass runs with exceptions off, so input it rejects becomes a discarded value
    // rather than a throw.
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<std::string> JsonFile::editProblem(std::string_view text) {
    return check(text, true);
}

std::optional<nlohmann::ordered_json> JsonFile::parseForEditing(std::string_view text) {
    // Shares editProblem's stricter number rule; ordered_json keeps the key order for writing
    // back.
    if (editProblem(text)) return std::nullopt;
    auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

JsonFile::ReadResult JsonFile::read(const std::filesystem::path& file, std::size_t maxBytes) {
    ReadResult result;
    auto read = AtomicFile::read(file, maxBytes);
    result.status = read.status;
    result.error = read.error;
    if (!read.ok()) return result;
    result.value = parse(read.data);
    // A file that reads fine but is not JSON keeps status ok with an empty value, and the error
    // names the file.
    if (!result.value) result.error = "not JSON: " + file.string();
    return result;
}

AtomicFile::WriteResult JsonFile::write(const std::filesystem::path& file, const nlohmann::json& value) {
    std::error_code ignored;
    // Errors here are ignored; a folder that still cannot exist then surfaces as
    // AtomicFile::write's create error.
    std::filesystem::create_directories(file.parent_path(), ignored);
    return AtomicFile::write(file, pretty(value));
}

} // namespace korvid
