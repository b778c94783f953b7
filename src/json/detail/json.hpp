#pragma once

// The launcher's JSON layer: a strict reader into json::Value (parser.hpp), typed reading and
// writing of described records (record.hpp, decode.hpp), the writer with its compact and pretty
// styles (writer.hpp) and string quoting (escape.hpp).

#include "json/decode.hpp"
#include "json/error.hpp"
#include "json/escape.hpp"
#include "json/parser.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
