// Runs configuration scripts the way the game's start-up does: host mode, the
// current directory as the data root, ConfigFile open, run and close.
//   configrun [--globals] [--cars] [--debug=N] [--engine=NAME,X...]
//             [--engine2=NAME,X,Y...] [--rulebase=ERR,RATE...] script...
//     --globals   print the global scope afterwards
//     --cars      make one native DemoCar per script instance of DemoCar,
//                 configure it by its name and print its fields
//     --debug=N   the parser trace level
//     --engine=NAME,X...     after each script: the fuzzy engine NAME (one
//                 input) configured by name, its dump and a trace of its
//                 evaluation at each X
//     --engine2=NAME,X,Y...  the same for a two-input engine, at each pair
//     --rulebase=ERR,RATE... a small speed rule base built in code,
//                 evaluated at each pair with the rules that fired
// Errors of the scripts are shown on standard error as "file(line): message".
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "lib/config/Class.h"
#include "lib/config/ConfigFile.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/Constant.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/platform/IO.h"
#include "tools/configrun/DemoCar.h"
#include "tools/configrun/FuzzyDemo.h"

namespace {

void printCars() {
  Class* cls = DemoCar::describe();
  for (Scope* instance : cls->getInstances()) {
    DemoCar car;
    car.configure(instance->getName());
    car.print();
  }
}

// The global scope as the scripts left it: variables with their values,
// classes with their instances, instances and functions; the built-in
// functions are left out.
void printGlobals() {
  auto& out = ee::consoleOut();
  out << "--- global scope" << '\n';
  for (auto& entry : getGlobalScope()->members()) {
    Symbol* symbol = entry.second;
    if (symbol->isExternalFunction()) continue;
    if (symbol->isVariable()) {
      out << "variable " << entry.first << " = " << static_cast<Variable*>(symbol)->getValue()->ToString() << '\n';
    } else if (symbol->isClass()) {
      out << "class " << entry.first;
      for (Scope* instance : static_cast<Class*>(symbol)->getInstances()) out << ' ' << instance->getName();
      out << '\n';
    } else if (symbol->isFunction()) {
      out << "function " << entry.first << '\n';
    } else if (symbol->isScope()) {
      out << "instance " << entry.first << '\n';
    } else if (symbol->isConstant()) {
      out << "constant " << entry.first << '\n';
    }
  }
  out << std::flush;
}

}  // namespace

int guestMain(int argc, char** argv) {
  bool globals = false;
  bool cars = false;
  int debug = 0;
  // The fuzzy runs, in the order given: the option's letter and its list.
  std::vector<std::pair<char, std::string>> fuzzy;
  int scripts = 0;
  int status = 0;
  // A script's objects live until the next script starts (the file's
  // destruction gives that one a fresh global scope); the last one's are left
  // to the end of the process, which frees them all at once: their
  // destruction has nothing to show and takes a tenth of a large script's time.
  StderrConfigFile* file = nullptr;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--globals") == 0) {
      globals = true;
    } else if (std::strcmp(argv[i], "--cars") == 0) {
      cars = true;
    } else if (std::strncmp(argv[i], "--debug=", 8) == 0) {
      debug = std::atoi(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--engine=", 9) == 0) {
      fuzzy.emplace_back('1', argv[i] + 9);
    } else if (std::strncmp(argv[i], "--engine2=", 10) == 0) {
      fuzzy.emplace_back('2', argv[i] + 10);
    } else if (std::strncmp(argv[i], "--rulebase=", 11) == 0) {
      fuzzy.emplace_back('r', argv[i] + 11);
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "configrun: unknown option %s\n", argv[i]);
      return 1;
    } else {
      ++scripts;
      delete file;
      file = new StderrConfigFile;
      if (!file->open(argv[i])) {
        std::fprintf(stderr, "configrun: cannot open %s\n", argv[i]);
        status = 1;
        continue;
      }
      file->setDebug(debug);
      file->run();
      file->close();
      if (file->errors) status = 1;
      if (cars) printCars();
      for (const auto& [kind, spec] : fuzzy) {
        std::string error;
        const bool ok = kind == 'r' ? fuzzydemo::runRulebase(spec, error)
                                    : fuzzydemo::runEngine(spec, kind == '2', error);
        if (!ok) {
          std::fprintf(stderr, "configrun: %s: %s\n", spec.c_str(), error.c_str());
          status = 1;
        }
      }
      if (globals) {
        printGlobals();
      }
    }
  }
  if (scripts == 0) {
    std::fprintf(stderr, "usage: configrun [--globals] [--cars] [--debug=N] [--engine=NAME,X...] [--engine2=NAME,X,Y...]\n"
                         "                 [--rulebase=ERR,RATE...] script...\n");
    return 1;
  }
  return status;
}
