// operators: the operator table — every group's operators by index.
//
// The language's own groups are entered first, in a fixed order, when the
// table is first used; whoever assembles an interpreter adds the other
// groups (the painting bridge's) through AddOperatorGroup before making the
// first one.  An operator's index is its place in the table; systemdict is
// filled in table order (lang/system_dicts.cc).
#include <string>
#include <unordered_map>

#include "lang/interp.hh"

namespace vgx {

// The language's groups, each defined in its own module.
extern const OpGroup kStackOps, kMathOps, kArrayOps, kDictOps, kControlOps, kConvOps,
    kFileOps, kMiscOps, kResourceOps, kStateOps, kLoopOps, kParamOps;

namespace {

struct OpRegistry {
  std::vector<OpDef> ops;
  std::unordered_map<std::string, uint32_t> by_name;
  void Add(OpGroup g) {
    for (size_t i = 0; i < g.count; ++i) {
      auto it = by_name.find(g.defs[i].name);
      if (it != by_name.end()) {
        ops[it->second] = g.defs[i];  // a later group replaces an operator
        continue;
      }
      by_name.emplace(g.defs[i].name, static_cast<uint32_t>(ops.size()));
      ops.push_back(g.defs[i]);
    }
  }
  OpRegistry() {
    for (const OpGroup* g : {&kStackOps, &kMathOps, &kArrayOps, &kDictOps, &kControlOps,
                             &kConvOps, &kFileOps, &kMiscOps, &kResourceOps, &kStateOps,
                             &kLoopOps, &kParamOps})
      Add(*g);
  }
};

OpRegistry& Registry() {
  static OpRegistry* r = new OpRegistry;  // lives for the process
  return *r;
}

}  // namespace

void AddOperatorGroup(OpGroup g) { Registry().Add(g); }

const std::vector<OpDef>& Operators() { return Registry().ops; }

Obj OperatorNamed(std::string_view name) {
  auto& r = Registry();
  auto it = r.by_name.find(std::string(name));
  return MakeOp(it == r.by_name.end() ? 0 : it->second);
}

}  // namespace vgx
