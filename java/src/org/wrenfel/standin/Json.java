package org.wrenfel.standin;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** The little JSON the stand-ins read and write: objects, arrays, strings, numbers, literals. */
public final class Json {
  private Json() {}

  public static String quote(String s) {
    if (s == null) return "null";
    StringBuilder b = new StringBuilder(s.length() + 2).append('"');
    for (int i = 0; i < s.length(); ++i) {
      char c = s.charAt(i);
      switch (c) {
        case '"': b.append("\\\""); break;
        case '\\': b.append("\\\\"); break;
        case '\n': b.append("\\n"); break;
        case '\r': b.append("\\r"); break;
        case '\t': b.append("\\t"); break;
        case '\b': b.append("\\b"); break;
        case '\f': b.append("\\f"); break;
        default:
          if (c < 0x20) b.append(String.format("\\u%04X", (int) c));
          else b.append(c);
      }
    }
    return b.append('"').toString();
  }

  /** A value as JSON: texts quoted, numbers and booleans as they are, other objects by class. */
  public static String value(Object v) {
    if (v == null) return "null";
    if (v instanceof String) return quote((String) v);
    if (v instanceof Double || v instanceof Float) {
      double d = ((Number) v).doubleValue();
      if (Double.isFinite(d)) {
        String t = Double.toString(d);
        return t;
      }
      return quote(Double.toString(d));
    }
    if (v instanceof Number || v instanceof Boolean) return v.toString();
    return quote("<" + v.getClass().getName() + ">");
  }

  /** Builds an object from name/value pairs, in order. */
  public static String object(Object... pairs) {
    StringBuilder b = new StringBuilder("{");
    for (int i = 0; i + 1 < pairs.length; i += 2) {
      if (i > 0) b.append(',');
      b.append(quote((String) pairs[i])).append(':');
      Object v = pairs[i + 1];
      b.append(v instanceof Raw ? ((Raw) v).json : value(v));
    }
    return b.append('}').toString();
  }

  /** JSON text to put into {@link #object} unquoted. */
  public static final class Raw {
    final String json;

    public Raw(String json) {
      this.json = json;
    }
  }

  /** Parses JSON text: Map, List, String, Long, Double, Boolean or null. Throws on bad text. */
  public static Object parse(String text) {
    Parser p = new Parser(text);
    Object v = p.value();
    p.skip();
    if (p.i != text.length()) throw new IllegalArgumentException("trailing characters in JSON");
    return v;
  }

  private static final class Parser {
    final String s;
    int i;

    Parser(String s) {
      this.s = s;
    }

    void skip() {
      while (i < s.length() && Character.isWhitespace(s.charAt(i))) ++i;
    }

    char peek() {
      skip();
      if (i >= s.length()) throw new IllegalArgumentException("unexpected end of JSON");
      return s.charAt(i);
    }

    void expect(char c) {
      if (peek() != c) throw new IllegalArgumentException("expected '" + c + "' at " + i);
      ++i;
    }

    Object value() {
      char c = peek();
      if (c == '{') {
        ++i;
        Map<String, Object> m = new LinkedHashMap<>();
        if (peek() == '}') {
          ++i;
          return m;
        }
        while (true) {
          String key = string();
          expect(':');
          m.put(key, value());
          if (peek() == ',') {
            ++i;
            continue;
          }
          expect('}');
          return m;
        }
      }
      if (c == '[') {
        ++i;
        List<Object> l = new ArrayList<>();
        if (peek() == ']') {
          ++i;
          return l;
        }
        while (true) {
          l.add(value());
          if (peek() == ',') {
            ++i;
            continue;
          }
          expect(']');
          return l;
        }
      }
      if (c == '"') return string();
      if (s.startsWith("true", i)) {
        i += 4;
        return Boolean.TRUE;
      }
      if (s.startsWith("false", i)) {
        i += 5;
        return Boolean.FALSE;
      }
      if (s.startsWith("null", i)) {
        i += 4;
        return null;
      }
      int start = i;
      while (i < s.length() && "+-0123456789.eE".indexOf(s.charAt(i)) >= 0) ++i;
      String n = s.substring(start, i);
      if (n.isEmpty()) throw new IllegalArgumentException("bad JSON value at " + start);
      if (n.contains(".") || n.contains("e") || n.contains("E")) return Double.parseDouble(n);
      return Long.parseLong(n);
    }

    String string() {
      expect('"');
      StringBuilder b = new StringBuilder();
      while (true) {
        if (i >= s.length()) throw new IllegalArgumentException("unterminated JSON string");
        char c = s.charAt(i++);
        if (c == '"') return b.toString();
        if (c != '\\') {
          b.append(c);
          continue;
        }
        char e = s.charAt(i++);
        switch (e) {
          case 'n': b.append('\n'); break;
          case 'r': b.append('\r'); break;
          case 't': b.append('\t'); break;
          case 'b': b.append('\b'); break;
          case 'f': b.append('\f'); break;
          case 'u':
            b.append((char) Integer.parseInt(s.substring(i, i + 4), 16));
            i += 4;
            break;
          default: b.append(e);
        }
      }
    }
  }
}
