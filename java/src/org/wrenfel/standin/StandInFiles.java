package org.wrenfel.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import org.wrenfel.engine.Player;

/**
 * Files the stand-ins keep under the app's data folder ("standin/..."): a name given by a caller
 * becomes a file name by hex-encoding its UTF-8 bytes, so no name can reach outside its folder.
 */
public final class StandInFiles {
  private StandInFiles() {}

  public static Path folder(String kind) throws IOException {
    Path dir = Path.of(Player.getCurrentActivity().getDataFolder(), "standin", kind);
    Files.createDirectories(dir);
    return dir;
  }

  public static String fileName(String name) {
    StringBuilder b = new StringBuilder("n");
    for (byte x : (name == null ? "" : name).getBytes(StandardCharsets.UTF_8)) b.append(String.format("%02x", x));
    return b.toString();
  }

  public static String read(String kind, String name) throws IOException {
    Path file = folder(kind).resolve(fileName(name));
    if (!Files.exists(file)) return null;
    return Files.readString(file, StandardCharsets.UTF_8);
  }

  /** Writes through a temporary file renamed into place, so a crash never leaves half a file. */
  public static void write(String kind, String name, String text) throws IOException {
    Path dir = folder(kind);
    Path file = dir.resolve(fileName(name));
    Path temp = Files.createTempFile(dir, "w", ".tmp");
    Files.writeString(temp, text == null ? "" : text, StandardCharsets.UTF_8);
    try {
      Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    } catch (AtomicMoveNotSupportedException e) {
      Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
    }
  }
}
