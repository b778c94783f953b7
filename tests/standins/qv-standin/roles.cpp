// The role table. A new role is one file under roles/ and one line here.
#include "roles.hpp"

namespace standin {

int run_quorvan_engine(Context& ctx);    // roles/quorvan_engine.cpp
int run_mk8d_engine(Context& ctx);       // roles/mk8d_engine.cpp
int run_kill(Context& ctx);              // roles/kill.cpp
int run_lspci(Context& ctx);             // roles/lspci.cpp
int run_nvidia_smi(Context& ctx);        // roles/nvidia_smi.cpp
int run_xrandr(Context& ctx);            // roles/xrandr.cpp
int run_lumenforge_setup(Context& ctx);  // roles/lumenforge_setup.cpp
int run_quorvan_room(Context& ctx);      // roles/quorvan_room.cpp
int run_ryujinx(Context& ctx);           // roles/ryujinx.cpp

namespace {

const Role kRoles[] = {
    {"quorvan-engine", run_quorvan_engine},
    {"mk8d-engine", run_mk8d_engine},
    {"kill", run_kill},
    {"lspci", run_lspci},
    {"nvidia-smi", run_nvidia_smi},
    {"xrandr", run_xrandr},
    {"lumenforge-setup", run_lumenforge_setup},
    {"quorvan-room", run_quorvan_room},
    {"Ryujinx", run_ryujinx},
};

}  // namespace

const Role* find_role(std::string_view name) {
  for (const Role& role : kRoles) {
    if (role.name == name) return &role;
  }
  return nullptr;
}

}  // namespace standin
