#pragma once

// The container library of the console's formats: PFS0 (NSP/NSZ), NCZ, tickets, cnmt.xml, key
// files and firmware dumps. It keeps no state and starts no threads; every call runs on the
// caller's thread and returns its failures as values (nx::NxError), never as exceptions.
