/*
 * Runs fuzzy engines and a small rule base on numbers from comma-separated lists. Both entry
 * points cut the list with split, convert it with numbers and check its length before they print.
 * A malformed list therefore gives a message and no trace. An engine's list starts with its name,
 * while the rule base's holds numbers alone.
 */
#include "tools/configrun/FuzzyDemo.h"

#include <cstdlib>
#include <vector>

#include "console/ee/Console.h"
#include "lib/driving/FuzzyEngine1.h"
#include "lib/driving/FuzzyEngine2.h"
#include "lib/driving/Rulebase.h"

namespace fuzzydemo {

namespace {

// Empty parts are kept: "a,,b" gives three, and an empty text gives one empty part. The result
// thus has at least one element, which runEngine relies on when it reads parts[0].
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return parts;
    from = comma + 1;
  }
}

bool numbers(const std::vector<std::string>& parts, std::size_t from, std::vector<float>& values,
             std::string& error) {
  for (std::size_t i = from; i < parts.size(); ++i) {
    char* end = nullptr;
    const float v = std::strtof(parts[i].c_str(), &end);
    // The empty part needs its own test, because strtof stops at its terminator just as it does
    // after a good number.
    if (parts[i].empty() || *end) {
      error = "'" + parts[i] + "' is not a number";
      return false;
    }
    values.push_back(v);
  }
  return true;
}

}  // namespace

bool runEngine(const std::string& spec, bool twoInputs, std::string& error) {
  const std::vector<std::string> parts = split(spec);
  std::vector<float> values;
  if (parts[0].empty()) {
    error = "an engine's name comes first";
    return false;
  }
  if (!numbers(parts, 1, values, error)) return false;
  // "NAME,1,2,3" has three values and is refused. A name alone passes, and the engine is then only
  // dumped.
  if (twoInputs && values.size() % 2) {
    error = "a two-input engine takes pairs of inputs";
    return false;
  }
  auto& out = ee::consoleOut();
  if (twoInputs) {
    FuzzyEngine2 engine(parts[0].c_str());
    engine.dump(out);
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) engine.evaluate(values[i], values[i + 1], &out);
  } else {
    FuzzyEngine1 engine(parts[0].c_str());
    engine.dump(out);
    for (float x : values) {
      const float r = engine.evaluate(x, &out);
      out << engine.getName() << '(' << x << ") = " << r << '\n';
    }
  }
  out << std::flush;
  return true;
}

bool runRulebase(const std::string& spec, std::string& error) {
  std::vector<float> values;
  if (!numbers(split(spec), 0, values, error)) return false;
  if (values.size() % 2) {
    error = "the rule base takes pairs of inputs";
    return false;
  }
  Rulebase rb("speedRB");
  InputVariable err("speedErr"), rate("speedRate");
  OutputVariable out("throttle");
  static const char* sets[] = {"slower", "even", "faster"};
  for (InputVariable* v : {&err, &rate}) {
    // Neighbouring sets overlap: these span -10 to 0, -5 to 5 and 0 to 10, so an input of -2 falls
    // within the first two.
    v->addSet(sets[0], -10, -10, -5, 0);
    v->addSet(sets[1], -5, 0, 0, 5);
    v->addSet(sets[2], 0, 5, 10, 10);
  }
  static const char* actions[] = {"brake", "hold", "push"};
  out.addSet(actions[0], -1, -1, -0.8f, -0.2f);
  out.addSet(actions[1], -0.4f, 0, 0, 0.4f);
  out.addSet(actions[2], 0.2f, 0.8f, 1, 1);
  // The variables are passed by address and stay in scope until the last evaluation.
  rb.addInput(&err);
  rb.addInput(&rate);
  rb.addOutput(&out);
  // Ahead of the target speed and gaining: brake; behind and losing: push.
  const int table[3][3] = {{2, 2, 1}, {2, 1, 0}, {1, 0, 0}};
  // The row is the error's set and the column the rate's: "slower" with "faster" reads
  // table[0][2], which is 1, "hold". The trace below depends on the rules being added in this
  // order.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rb.addRule(err.is(sets[i])->andWith(rate.is(sets[j])), out.is(actions[table[i][j]]));

  auto& o = ee::consoleOut();
  o << "Rulebase '" << rb.getName() << "': " << rb.getRules().size() << " rules\n";
  for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
    err.setValue(values[k]);
    rate.setValue(values[k + 1]);
    rb.evaluate();
    o << "  " << err.getName() << '=' << err.getValue() << ' ' << rate.getName() << '=' << rate.getValue() << '\n';
    // Undoes the numbering i * 3 + j: rule 5 is row 1, column 2, so "even" and "faster" with
    // "brake".
    for (std::size_t r = 0; r < rb.getRules().size(); ++r) {
      const Rule* rule = rb.getRules()[r];
      // Rules that did not fire are left out of the trace.
      if (rule->strength > 0.0f)
        o << "    " << sets[r / 3] << " & " << sets[r % 3] << " -> " << actions[table[r / 3][r % 3]]
          << " strength=" << rule->strength << '\n';
    }
    o << "  " << out.getName() << '=' << out.getValue() << '\n';
  }
  o << std::flush;
  return true;
}

}  // namespace fuzzydemo
