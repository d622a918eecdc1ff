/*
 * Builds the designatable character sets as static 128-entry replacement tables and maps a
 * designation final byte to one of them. make() starts each table at all zeros and fills only the
 * listed bytes, so every other byte keeps 0 and, per CharSet, prints as itself. forFinal hands out
 * pointers to these file-scope tables, which live for the whole program. Several final bytes share
 * one table, and a byte naming no known set gives null.
 */
#include "Grelmark/Core/Unicode/CharSets.h"

#include <initializer_list>
#include <utility>

namespace grelmark::CharSets {

namespace {

// The char keys are cast to uint8_t before indexing, and all of them are ASCII, so each index
// stays within 0-127. If a byte were listed twice, its later entry would win.
CharSet make(std::initializer_list<std::pair<char, char32_t>> entries) {
    CharSet set;
    for (auto [byte, replacement] : entries)
        set.map[uint8_t(byte)] = replacement;
    return set;
}

// The line-drawing set remaps '`' through '~'. 'j' to 'x' become box-drawing pieces, and the other
// bytes become control pictures and math or currency symbols.
const CharSet decSpecialGraphics = make({
    {'`', U'◆'}, {'a', U'▒'}, {'b', U'␉'}, {'c', U'␌'}, {'d', U'␍'}, {'e', U'␊'}, {'f', U'°'}, {'g', U'±'},
    {'h', U'␤'}, {'i', U'␋'}, {'j', U'┘'}, {'k', U'┐'}, {'l', U'┌'}, {'m', U'└'}, {'n', U'┼'}, {'o', U'⎺'},
    {'p', U'⎻'}, {'q', U'─'}, {'r', U'⎼'}, {'s', U'⎽'}, {'t', U'├'}, {'u', U'┤'}, {'v', U'┴'}, {'w', U'┬'},
    {'x', U'│'}, {'y', U'≤'}, {'z', U'≥'}, {'{', U'π'}, {'|', U'≠'}, {'}', U'£'}, {'~', U'·'},
});
// The UK set differs from ASCII only at '#'.
const CharSet unitedKingdom = make({{'#', U'£'}});
// The US ASCII set is the empty table, so designating it maps every byte back to itself.
const CharSet usAscii = make({});
// The national sets replace only punctuation bytes: '#', '@', '[' to '^', '`' and '{' to '~'. Each
// set uses its own subset of these, so any byte a set does not list still prints as ASCII.
const CharSet dutch = make({{'#', U'£'},
                            {'@', U'¾'},
                            {'[', U'ĳ'},
                            {'\\', U'½'},
                            {']', U'|'},
                            {'{', U'¨'},
                            {'|', U'ƒ'},
                            {'}', U'¼'},
                            {'~', U'´'}});
const CharSet finnish = make({{'[', U'Ä'},
                              {'\\', U'Ö'},
                              {']', U'Å'},
                              {'^', U'Ü'},
                              {'`', U'é'},
                              {'{', U'ä'},
                              {'|', U'ö'},
                              {'}', U'å'},
                              {'~', U'ü'}});
const CharSet french = make({{'#', U'£'},
                             {'@', U'à'},
                             {'[', U'°'},
                             {'\\', U'ç'},
                             {']', U'§'},
                             {'{', U'é'},
                             {'|', U'ù'},
                             {'}', U'è'},
                             {'~', U'¨'}});
const CharSet frenchCanadian = make({{'@', U'à'},
                                     {'[', U'â'},
                                     {'\\', U'ç'},
                                     {']', U'ê'},
                                     {'^', U'î'},
                                     {'`', U'ô'},
                                     {'{', U'é'},
                                     {'|', U'ù'},
                                     {'}', U'è'},
                                     {'~', U'û'}});
const CharSet german = make({{'@', U'§'},
                             {'[', U'Ä'},
                             {'\\', U'Ö'},
                             {']', U'Ü'},
                             {'{', U'ä'},
                             {'|', U'ö'},
                             {'}', U'ü'},
                             {'~', U'ß'}});
const CharSet italian = make({{'#', U'£'},
                              {'@', U'§'},
                              {'[', U'°'},
                              {'\\', U'ç'},
                              {']', U'é'},
                              {'`', U'ù'},
                              {'{', U'à'},
                              {'|', U'ò'},
                              {'}', U'è'},
                              {'~', U'ì'}});
const CharSet norwegianDanish = make({{'@', U'Ä'},
                                      {'[', U'Æ'},
                                      {'\\', U'Ø'},
                                      {']', U'Å'},
                                      {'^', U'Ü'},
                                      {'`', U'ä'},
                                      {'{', U'æ'},
                                      {'|', U'ø'},
                                      {'}', U'å'},
                                      {'~', U'ü'}});
const CharSet spanish = make({{'#', U'£'},
                              {'@', U'§'},
                              {'[', U'¡'},
                              {'\\', U'Ñ'},
                              {']', U'¿'},
                              {'{', U'°'},
                              {'|', U'ñ'},
                              {'}', U'ç'}});
const CharSet swedish = make({{'@', U'É'},
                              {'[', U'Ä'},
                              {'\\', U'Ö'},
                              {']', U'Å'},
                              {'^', U'Ü'},
                              {'`', U'é'},
                              {'{', U'ä'},
                              {'|', U'ö'},
                              {'}', U'å'},
                              {'~', U'ü'}});
// The Swiss set is the only one here that also replaces '_', and it has the largest table, with 12
// entries.
const CharSet swiss = make({{'#', U'ù'},
                            {'@', U'à'},
                            {'[', U'é'},
                            {'\\', U'ç'},
                            {']', U'ê'},
                            {'^', U'î'},
                            {'_', U'è'},
                            {'`', U'ô'},
                            {'{', U'ä'},
                            {'|', U'ö'},
                            {'}', U'ü'},
                            {'~', U'û'}});

} // namespace

// Alternate final bytes reach the same table. For example, '5' and 'C' both give the Finnish set,
// '6' and 'E' the Norwegian/Danish set, and '7' and 'H' the Swedish set. Any byte not listed
// returns nullptr.
const CharSet* forFinal(uint8_t final) {
    switch (final) {
    // Both '0' and '2' select the line-drawing set.
    case '0':
    case '2': return &decSpecialGraphics;
    case 'A': return &unitedKingdom;
    case 'B': return &usAscii;
    case '4': return &dutch;
    case '5':
    case 'C': return &finnish;
    case 'R': return &french;
    case 'Q': return &frenchCanadian;
    case 'K': return &german;
    case 'Y': return &italian;
    case '6':
    case 'E': return &norwegianDanish;
    case 'Z': return &spanish;
    case '7':
    case 'H': return &swedish;
    case '=': return &swiss;
    default: return nullptr;
    }
}

} // namespace grelmark::CharSets
