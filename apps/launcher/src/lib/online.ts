// The Online page's rules on driver names, the version filter and which rooms can be joined.
import type { LobbyRoom } from './types';

// The game update that rooms are made for, whatever the user prepared.
export const SUPPORTED_VERSION = '4.0.1';
export const CORVALIS_SITE = 'https://corvalis.network/';

export function nameValid(nickname: string): boolean {
  return /^[a-zA-Z0-9._\- ]{4,20}$/.test(nickname);
}

export function versionMismatch(room: LobbyRoom): boolean {
  return room.gameVersion !== null && room.gameVersion !== SUPPORTED_VERSION;
}

export function joinable(room: LobbyRoom): boolean {
  return room.players < room.maxPlayers && !versionMismatch(room);
}

export function visibleRooms(rooms: readonly LobbyRoom[], onlyThisVersion: boolean): LobbyRoom[] {
  return rooms.filter(
    (room) =>
      !onlyThisVersion || room.gameVersion === null || room.gameVersion === SUPPORTED_VERSION,
  );
}

// Whether two room records stand for one room. The lobby's id alone does not tell: a room without
// one has an empty id, and the lobby may repeat an id; a room is also where it is reached.
export function sameRoom(a: LobbyRoom, b: LobbyRoom): boolean {
  return a.id === b.id && a.address === b.address && a.port === b.port;
}
