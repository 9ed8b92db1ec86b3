#pragma once
// Umbrella header of the wire library: the data model, names and sprites, interior
// layouts and the client and server messages.
