// Placeholder translation unit while the player library has no sources of its own.
