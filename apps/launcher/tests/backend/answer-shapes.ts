// The page's answer shapes as data: `CommandAnswers` in src/lib/types.ts read with the TypeScript
// compiler, so that tests can hold a JSON answer (the built backend's, the sample backend's) to
// the very declaration the page is compiled against, and name the command and the field that
// differ.
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

export type Shape =
  | { kind: 'string' | 'number' | 'boolean' | 'null' | 'any' | 'map' }
  | { kind: 'array'; of: Shape }
  | { kind: 'record'; name: string; fields: Record<string, { shape: Shape; optional: boolean }> }
  | { kind: 'union'; of: Shape[] };

const typesFile = fileURLToPath(new URL('../../src/lib/types.ts', import.meta.url));

// Every command's answer shape, by command name, in the order of `CommandAnswers`.
export function pageAnswerShapes(): Map<string, Shape> {
  const program = ts.createProgram([typesFile], {
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    target: ts.ScriptTarget.ES2022,
    // The records need no more than the base library; the whole default one takes seconds.
    lib: ['lib.es5.d.ts'],
    types: [],
  });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(typesFile);
  if (!source) throw new Error(`cannot read ${typesFile}`);
  const declaration = source.statements.find(
    (s): s is ts.InterfaceDeclaration =>
      ts.isInterfaceDeclaration(s) && s.name.text === 'CommandAnswers',
  );
  if (!declaration) throw new Error(`${typesFile} declares no CommandAnswers`);
  const shapes = new Map<string, Shape>();
  for (const command of checker.getPropertiesOfType(checker.getTypeAtLocation(declaration))) {
    shapes.set(command.name, shapeOf(checker, checker.getTypeOfSymbol(command)));
  }
  return shapes;
}

function shapeOf(checker: ts.TypeChecker, type: ts.Type): Shape {
  const f = type.flags;
  if (type.isUnion()) {
    // `boolean` is `true | false`; an optional field's type also holds `undefined`.
    const members: Shape[] = [];
    for (const member of type.types) {
      if (member.flags & ts.TypeFlags.Undefined) continue;
      const shape = shapeOf(checker, member);
      if (!members.some((m) => JSON.stringify(m) === JSON.stringify(shape))) members.push(shape);
    }
    return members.length === 1 ? members[0] : { kind: 'union', of: members };
  }
  if (f & ts.TypeFlags.StringLike) return { kind: 'string' };
  if (f & ts.TypeFlags.NumberLike) return { kind: 'number' };
  if (f & ts.TypeFlags.BooleanLike) return { kind: 'boolean' };
  if (f & ts.TypeFlags.Null) return { kind: 'null' };
  if (f & (ts.TypeFlags.Any | ts.TypeFlags.Unknown)) return { kind: 'any' };
  if (checker.isArrayType(type)) {
    const [element] = checker.getTypeArguments(type as ts.TypeReference);
    return { kind: 'array', of: shapeOf(checker, element) };
  }
  if (f & ts.TypeFlags.Object) {
    if (checker.getIndexInfosOfType(type).length > 0) return { kind: 'map' };
    const fields: Record<string, { shape: Shape; optional: boolean }> = {};
    for (const field of checker.getPropertiesOfType(type)) {
      fields[field.name] = {
        shape: shapeOf(checker, checker.getTypeOfSymbol(field)),
        optional: (field.flags & ts.SymbolFlags.Optional) !== 0,
      };
    }
    const name = type.aliasSymbol?.name ?? type.getSymbol()?.name ?? '';
    return { kind: 'record', name: name.startsWith('__') ? 'record' : name, fields };
  }
  throw new Error(
    `types.ts: an answer holds a type a JSON answer cannot have: ${checker.typeToString(type)}`,
  );
}

export function describeShape(shape: Shape): string {
  switch (shape.kind) {
    case 'array':
      return `a list of ${describeShape(shape.of)}`;
    case 'record':
      return `${shape.name} {${Object.keys(shape.fields).join(', ')}}`;
    case 'union':
      return shape.of.map(describeShape).join(' or ');
    case 'map':
      return 'a record of any keys';
    default:
      return shape.kind === 'any' ? 'any value' : shape.kind;
  }
}

// The JSON kind of a value: string, number, boolean, null, list or record.
export function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'list';
  if (typeof value === 'object') return 'record';
  return typeof value;
}

const fieldPath = (path: string, key: string) => (path ? `${path}.${key}` : key);

// What about `value` differs from `shape`, one text per difference, each naming the field (a
// dotted path; list elements as `[]`). Empty when it fits.
export function shapeProblems(value: unknown, shape: Shape, path = ''): string[] {
  const at = path ? `field \`${path}\`` : 'the answer';
  switch (shape.kind) {
    case 'any':
      return [];
    case 'union': {
      const tries = shape.of.map((member) => shapeProblems(value, member, path));
      if (tries.some((t) => t.length === 0)) return [];
      // The member of the value's own kind says best what is wrong inside it.
      const same = shape.of.findIndex((m) => sameKind(value, m));
      if (same >= 0) return tries[same];
      return [`${at} is ${kindOf(value)}, the page expects ${describeShape(shape)}`];
    }
    case 'array': {
      if (!Array.isArray(value)) {
        return [`${at} is ${kindOf(value)}, the page expects ${describeShape(shape)}`];
      }
      const problems = value.flatMap((element) => shapeProblems(element, shape.of, `${path}[]`));
      return [...new Set(problems)];
    }
    case 'record': {
      if (kindOf(value) !== 'record') {
        return [`${at} is ${kindOf(value)}, the page expects ${describeShape(shape)}`];
      }
      const record = value as Record<string, unknown>;
      const problems: string[] = [];
      for (const [key, field] of Object.entries(shape.fields)) {
        if (!Object.hasOwn(record, key)) {
          if (!field.optional) {
            problems.push(
              `field \`${fieldPath(path, key)}\` is missing (the page's ${shape.name} has it)`,
            );
          }
          continue;
        }
        problems.push(...shapeProblems(record[key], field.shape, fieldPath(path, key)));
      }
      for (const key of Object.keys(record)) {
        if (!Object.hasOwn(shape.fields, key)) {
          problems.push(
            `field \`${fieldPath(path, key)}\` is not in the page's ${shape.name} {${Object.keys(shape.fields).join(', ')}}`,
          );
        }
      }
      return problems;
    }
    case 'map':
      return kindOf(value) === 'record'
        ? []
        : [`${at} is ${kindOf(value)}, the page expects a record`];
    default:
      return kindOf(value) === shape.kind
        ? []
        : [`${at} is ${kindOf(value)}, the page expects ${shape.kind}`];
  }
}

function sameKind(value: unknown, shape: Shape): boolean {
  const kind = kindOf(value);
  if (shape.kind === 'array') return kind === 'list';
  if (shape.kind === 'record' || shape.kind === 'map') return kind === 'record';
  return kind === shape.kind;
}

// Where two answers to one command differ in their fields or in the kinds of their values, one
// text per difference naming the field. A null on either side, or an empty list, says nothing
// about the other side's kind (a folder with no key file, a machine with no graphics card), so
// it is passed over; every field present on one side must be present on the other.
export function kindDifferences(
  a: unknown,
  b: unknown,
  names: [string, string],
  path = '',
): string[] {
  if (a === null || b === null) return [];
  const at = path ? `field \`${path}\`` : 'the answer';
  if (kindOf(a) !== kindOf(b)) {
    return [`${at} is ${kindOf(a)} in the ${names[0]}, ${kindOf(b)} in the ${names[1]}`];
  }
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length === 0 || b.length === 0) return [];
    return kindDifferences(a[0], b[0], names, `${path}[]`);
  }
  if (kindOf(a) !== 'record') return [];
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const problems: string[] = [];
  for (const key of Object.keys(ra)) {
    if (!Object.hasOwn(rb, key)) {
      problems.push(
        `field \`${fieldPath(path, key)}\` is in the ${names[0]}, not in the ${names[1]}`,
      );
    } else {
      problems.push(...kindDifferences(ra[key], rb[key], names, fieldPath(path, key)));
    }
  }
  for (const key of Object.keys(rb)) {
    if (!Object.hasOwn(ra, key)) {
      problems.push(
        `field \`${fieldPath(path, key)}\` is in the ${names[1]}, not in the ${names[0]}`,
      );
    }
  }
  return problems;
}
