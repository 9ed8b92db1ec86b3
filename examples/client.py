#!/usr/bin/python3
"""A small Ormela client: connect, found an island (or find the one we have), look at it, place a
stockpile zone and print the StateUpdate in which the zone appears.

Needs Debian's python3-websockets and python3-msgpack. docs/protocol.md describes every message.

    /usr/bin/python3 examples/client.py --url ws://localhost:8080/ --name ada

Exits 0 when the zone shows up, 1 on a refusal, a lost connection or the timeout.
"""

import argparse
import asyncio
import sys

import msgpack
import websockets

# Positions of fields in the entity record (SerializedEntity).
ENTITY_ID = 0
ENTITY_POSITION = 1
ENTITY_OWNER_ID = 7
ENTITY_ZONE = 26

ZONE_SIZE = 3  # the stockpile covers ZONE_SIZE x ZONE_SIZE tiles


class Refused(Exception):
    """The server answered a request with Error."""


def encode(name, *fields):
    """A request with fields is a one-entry map from its name to the array of its fields; a request
    without fields is its bare name."""
    return msgpack.packb({name: list(fields)} if fields else name)


def decode(frame):
    """A server message as (name, fields): the server writes {name: [fields...]} or a bare name."""
    message = msgpack.unpackb(frame)
    if isinstance(message, str):
        return message, []
    ((name, fields),) = message.items()
    return name, fields


class Session:
    def __init__(self, ws):
        self.ws = ws

    async def send(self, name, *fields):
        await self.ws.send(encode(name, *fields))

    async def next_message(self):
        """The next message. An Error is the refusal of our last request."""
        name, fields = decode(await self.ws.recv())
        if name == "Error":
            raise Refused(fields[0])
        return name, fields

    async def ask(self, reply, name, *fields):
        """Sends a request and returns the fields of its reply. Messages that are not the reply
        (the per-tick StateUpdate of an area we watch, the WorldClock) are passed over."""
        await self.send(name, *fields)
        while True:
            got, got_fields = await self.next_message()
            if got == reply:
                return got_fields


def find_land(grid, size):
    """The top-left corner of the first size x size square of the map without water."""
    for y in range(len(grid) - size + 1):
        for x in range(len(grid[y]) - size + 1):
            if all(grid[y + dy][x + dx] != "Water" for dy in range(size) for dx in range(size)):
                return x, y
    raise RuntimeError("no dry square of %d x %d tiles on the map" % (size, size))


async def wait_for_zone(session, area_id):
    """Reads StateUpdates until one shows a Stockpile zone in the area; returns it and the zone."""
    while True:
        name, fields = await session.next_message()
        if name != "StateUpdate" or fields[0] != area_id:
            continue
        for entity_id, delta in fields[1]:
            # A delta is {"Full": entity}, {"Position": position} or the bare string "Destroy".
            if isinstance(delta, dict) and "Full" in delta:
                entity = delta["Full"]
                zone = entity[ENTITY_ZONE]
                if zone is not None and zone[0] == "Stockpile":
                    return fields, entity


async def run(url, player):
    # AreaState of a crowded area can be larger than the library's default limit of 1 MiB.
    async with websockets.connect(url, max_size=None) as ws:
        session = Session(ws)

        (player_id,) = await session.ask("Welcome", "Connect", player)
        print("connected as %r" % player_id)

        is_new, home = await session.ask("PlayerStatus", "CheckPlayer")
        if is_new:
            colonists = [["Ada", "Stone", 10, 1], ["Bo", "Reed", 11, 1]]
            (home,) = await session.ask("PlayerInitialized", "InitializeNewPlayer", "", colonists)
            print("founded island %r" % home)
        else:
            print("back on island %r" % home)

        # GoToArea subscribes to the area and answers with all of it.
        area_id, entities, grid, width, height, display_name, owner, tick = await session.ask(
            "AreaState", "GoToArea", home)
        print("area %r (%s): %d x %d tiles, %d entities, owner %r, tick %d"
              % (area_id, display_name, width, height, len(entities), owner, tick))

        x, y = find_land(grid, ZONE_SIZE)
        # Fields: area_id, x, y, width, height, zone_type; replant_trees is left out (false).
        # Success has no reply: the zone comes with the area's next StateUpdate.
        await session.send("CreateZone", area_id, x, y, ZONE_SIZE, ZONE_SIZE, "Stockpile")
        update, zone = await wait_for_zone(session, area_id)

        print("StateUpdate for %r with %d change(s):" % (update[0], len(update[1])))
        for entity_id, delta in update[1]:
            kind = next(iter(delta)) if isinstance(delta, dict) else delta
            print("  %s %s" % (kind, entity_id))
        zone_type, zone_width, zone_height, replant = zone[ENTITY_ZONE]
        position = zone[ENTITY_POSITION]
        print("zone %s: %s %d x %d at (%d, %d) in %r, owner %r, replant_trees %s"
              % (zone[ENTITY_ID], zone_type, zone_width, zone_height, position[0], position[1], position[2],
                 zone[ENTITY_OWNER_ID], replant))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", default="ws://localhost:8080/", help="the server's WebSocket URL")
    parser.add_argument("--name", default="example", help="the player name to connect with")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds before giving up")
    args = parser.parse_args()
    try:
        asyncio.run(asyncio.wait_for(run(args.url, args.name), args.timeout))
    except Refused as refusal:
        print("refused: %s" % refusal, file=sys.stderr)
        return 1
    except asyncio.TimeoutError:
        print("no answer within %g seconds" % args.timeout, file=sys.stderr)
        return 1
    except (OSError, websockets.exceptions.WebSocketException) as error:
        print("connection failed: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
