// The fuzzy tools for the examples: engines configured from the scripts by
// name, and a small rule base built in code, evaluated with their traces.
#pragma once

#include <string>

namespace fuzzydemo {

// "--engine=NAME,x,..." (one input) or "--engine2=NAME,x,y,..." (two inputs):
// configures the engine NAME, dumps it and evaluates it at each input with
// its trace. False, with a message, when the list is malformed.
bool runEngine(const std::string& spec, bool twoInputs, std::string& error);

// "--rulebase=err,rate,...": a rule base of a speed error and its rate (three
// sets each) and a throttle output, nine rules; each pair of inputs prints
// the rules' strengths and the output.
bool runRulebase(const std::string& spec, std::string& error);

}  // namespace fuzzydemo
